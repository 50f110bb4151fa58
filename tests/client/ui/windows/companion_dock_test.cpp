#include "companion_dock.h"

#include <gtest/gtest.h>

namespace {

// Where the pad (200 x 150) and the quick dial list (160 x 236) go beside a 300 x 250
// main window whose client area starts 20 pixels below its top, on a 1024 x 768 screen.
TEST(CompanionDock, PlacesThePadAndTheListBesideTheMainWindow) {
    const QRect screen(0, 0, 1024, 768);
    const QRect pad(0, 0, 200, 150);
    const QRect list(0, 0, 160, 236);
    const auto frames = [&](int left, bool padShown, bool listShown) {
        return TCompanionDock::Frames{
            QRect(left, 100, 300, 250), 120, screen, pad, list, padShown, listShown};
    };
    const struct {
        const char* why;
        int style;
        TCompanionDock::Frames frames;
        QPoint pad, list;
    } cases[] = {
        {"compact layout: pad left, list right, below the window's top",
         1,
         frames(400, true, true),
         {200, 115},
         {700, 115}},
        {"compact layouts ignore the screen's edges",
         2,
         frames(0, true, true),
         {-200, 115},
         {300, 115}},
        {"room on both sides", 0, frames(400, true, true), {200, 120}, {700, 120}},
        {"no room left of the window: both right, the list below the pad",
         0,
         frames(100, true, true),
         {400, 120},
         {400, 270}},
        {"the list alone is not lowered", 0, frames(100, false, true), {400, 120}, {400, 120}},
        {"no room right of the window: both left, the list below the pad",
         0,
         frames(700, true, true),
         {500, 120},
         {540, 270}},
        {"the list fits exactly at the screen's right edge",
         0,
         frames(564, true, true),
         {364, 120},
         {864, 120}},
    };
    for (const auto& c : cases) {
        const TCompanionDock::Placement placed = TCompanionDock::Place(c.style, c.frames);
        EXPECT_EQ(placed.pad, c.pad) << c.why;
        EXPECT_EQ(placed.quickDial, c.list) << c.why;
    }
}

}  // namespace
