#include "about_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTextEdit>

#include "../../qt_test_app.h"
#include "skinned_phone_variables.h"

namespace {

TEST(AboutBox, NamesTheEngineRevisionAndTheLibrariesReallyUsedWithTheirLicences) {
    TestApp();
    TSkinnedPhoneVariables vars{QStringLiteral("/nonexistent")};
    TAboutF about(vars, QStringLiteral("226"));
    const auto* notices = about.findChild<QTextEdit*>();
    ASSERT_NE(notices, nullptr);
    const QString text = notices->toPlainText();
    for (const char* library : {"sofia-sip", "oRTP", "bcg729", "libgsm", "Speex", "PortAudio",
                                "OpenSSL", "Qt 6", "pugixml", "GPL-3.0-or-later"}) {
        EXPECT_TRUE(text.contains(library)) << library;
    }
    for (const char* unused : {"reSIProcate", "JRTPLIB", "JThread", "PortMixer"}) {
        EXPECT_FALSE(text.contains(unused)) << unused;
    }
    bool revision = false;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        revision = revision || label->text().endsWith(": 226");
    }
    EXPECT_TRUE(revision);
}

}  // namespace
