#include "dial_box_menu.h"

#include <gtest/gtest.h>

namespace {

// What a copied text dials: a telephone number as plain digits, anything else (an address,
// an extension) as it is, and nothing from text no one meant to dial.
TEST(DialBoxMenu, DialStringFromCopiedText) {
    const struct {
        const char* copied;
        const char* dialled;
    } cases[] = {
        {"100", "100"},
        {"  +49 (30) 123-45.67 \r\n", "+49301234567"},
        {"tel:+1-555-0100", "+15550100"},
        {"TEL:*21#", "*21#"},
        {"\n\n  bob@example.org\nsecond line", "bob@example.org"},
        {"sip:alice@127.0.0.1", "sip:alice@127.0.0.1"},
        {"", ""},
        {" \n \t\n", ""},
        {"- ( ) -", ""},
        {"tel:", ""},
        {"100\t200", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TDialBoxMenu::DialStringFrom(QString::fromUtf8(c.copied)).toStdString(),
                  c.dialled)
            << "copied: " << c.copied;
    }
    EXPECT_EQ(TDialBoxMenu::DialStringFrom(QString(257, QLatin1Char('1'))), QString())
        << "a text that long is no number";
}

}  // namespace
