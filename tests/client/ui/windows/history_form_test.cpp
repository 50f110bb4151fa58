#include "history_form.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "../../qt_test_app.h"
#include "cell_hint_filter.h"
#include "corvane_list_view.h"
#include "cv_bitmap_button.h"
#include "skinned_phone_variables.h"

namespace {

THistoryEntry Entry(const char* event, const char* cause, const char* party, int line) {
    return {QDateTime::currentDateTime(), event, cause, party, line, 0};
}

class HistoryWindow : public ::testing::Test {
  protected:
    QApplication& app = TestApp();
    QTemporaryDir home;
    TSkinnedPhoneVariables vars{home.path()};
    THistoryF window{vars};
};

TEST_F(HistoryWindow, WhatDialCallsForEachKindOfEntry) {
    auto office = std::make_unique<TAccount>("office", &vars.Texts(), &vars.LogSystem, 0);
    office->VoicemailCheckExtension = "*97";
    TAccount* withMailbox = &vars.AccountSystem->AddAccount(std::move(office));
    const struct {
        THistoryEntry entry;
        bool enabled;
        const char* number;
        TAccount* account;
    } cases[] = {
        {Entry("Missed call", "", "201", 2), true, "201", nullptr},
        {Entry("Rejected call", "user busy", "bob", 1), true, "bob", nullptr},
        {Entry("Failed call", "", "", 1), false, "", nullptr},
        {Entry("New voice messages", "", "office", -2), true, "*97", withMailbox},
        {Entry("New voice messages", "", "gone", -1), false, "", nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(window.AddHistoryEntry(c.entry));
        QString number;
        TAccount* account = nullptr;
        EXPECT_EQ(window.DialTarget(0, number, account), c.enabled) << c.entry.Party.toStdString();
        if (!c.enabled) continue;
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(account, c.account);
    }
    QStringList dialled;
    QObject::connect(&window, &THistoryF::DialRequested,
                     [&](const QString& number, TAccount*) { dialled << number; });
    // Newest first: the row of the first entry is the last.
    window.List()->setCurrentItem(window.List()->topLevelItem(4));
    ASSERT_TRUE(window.DialButton()->isEnabled());
    window.List()->itemDoubleClicked(window.List()->topLevelItem(4), 0);
    window.List()->setCurrentItem(window.List()->topLevelItem(0));
    EXPECT_FALSE(window.DialButton()->isEnabled());
    EXPECT_EQ(dialled, QStringList{"201"});
}

TEST_F(HistoryWindow, AFailedAppendShowsNothingAndClearWorksWithoutAFile) {
    TSkinnedPhoneVariables nowhere(QStringLiteral("/nonexistent/dir"));
    THistoryF lost(nowhere);
    EXPECT_FALSE(lost.AddHistoryEntry(Entry("Missed call", "", "201", 2)));
    EXPECT_EQ(lost.List()->topLevelItemCount(), 0);
    lost.Clear();
    EXPECT_EQ(lost.List()->topLevelItemCount(), 0);
}

TEST_F(HistoryWindow, LoadingShowsNewestFirstAndLogsDamagedLines) {
    QFile file(window.FilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TCallHistory::Format(Entry("Missed call", "", "first", 1)) + "junk\r\n" +
               TCallHistory::Format(Entry("Missed call", "", "last", 1)));
    file.close();
    QStringList log;
    QObject::connect(&vars.LogSystem, &TLogSystem::LineLogged,
                     [&](const QString& line) { log << line; });
    window.LoadHistory();
    ASSERT_EQ(window.List()->topLevelItemCount(), 3);
    EXPECT_EQ(window.List()->topLevelItem(0)->text(2), "last");
    EXPECT_EQ(window.List()->topLevelItem(2)->text(2), "first");
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("1 damaged line")) << log[0].toStdString();
}

TEST_F(HistoryWindow, OnlyCellsWiderThanTheirColumnShowAHint) {
    ASSERT_TRUE(window.AddHistoryEntry(
        Entry("Missed call", "", QString(80, QLatin1Char('x')).toLatin1().constData(), 1)));
    window.resize(800, 400);
    window.show();
    TCellHintFilter hints(*window.List());
    const QRect party = window.List()->visualItemRect(window.List()->topLevelItem(0));
    const int y = party.center().y();
    EXPECT_EQ(hints.HintAt({window.List()->columnViewportPosition(2) + 5, y}),
              QString(80, QLatin1Char('x')));
    EXPECT_EQ(hints.HintAt({window.List()->columnViewportPosition(1) + 5, y}), QString());
    window.hide();
}

}  // namespace
