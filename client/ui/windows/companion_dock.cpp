#include "companion_dock.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include "global_phone_variables.h"
#include "ringova_main_form.h"

TCompanionDock::Placement TCompanionDock::Place(int layoutStyle, const Frames& f) {
    const int padWidth = f.pad.width();
    const int listWidth = f.quickDial.width();
    const int leftOf = f.main.left();
    const int rightOf = f.main.right() + 1;
    if (layoutStyle != 0) {
        const int top = f.main.top() + kTopOffset;
        return {{leftOf - padWidth, top}, {rightOf, top}};
    }
    const bool padRight = f.main.left() - f.screen.left() < padWidth;
    const bool listLeft = rightOf + listWidth > f.screen.right() + 1;
    Placement placed{{padRight ? rightOf : leftOf - padWidth, f.clientTop},
                     {listLeft ? leftOf - listWidth : rightOf, f.clientTop}};
    if (f.padShown && f.quickDialShown && padRight != listLeft)
        placed.quickDial.ry() += f.pad.height();
    return placed;
}

TCompanionDock::TCompanionDock(TRingovaMainF& window, const TGlobalPhoneVariables& vars)
    : QObject(&window), window_(window), vars_(vars) {
    window_.installEventFilter(this);
}

void TCompanionDock::Dock() {
    const QScreen* screen =
        window_.screen() != nullptr ? window_.screen() : QGuiApplication::primaryScreen();
    const bool padShown = pad_ != nullptr && pad_->isVisible();
    const bool listShown = quickDial_ != nullptr && quickDial_->isVisible();
    const Frames frames{window_.frameGeometry(),
                        window_.ClientArea()->mapToGlobal(QPoint(0, 0)).y(),
                        screen != nullptr ? screen->availableGeometry() : QRect(),
                        pad_ != nullptr ? pad_->frameGeometry() : QRect(),
                        quickDial_ != nullptr ? quickDial_->frameGeometry() : QRect(),
                        padShown,
                        listShown};
    const Placement placed = Place(vars_.LayoutStyle, frames);
    if (padShown) pad_->move(placed.pad);
    if (listShown) quickDial_->move(placed.quickDial);
}

bool TCompanionDock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        Dock();
    return QObject::eventFilter(watched, event);
}
