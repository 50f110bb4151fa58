// Which history entry a line's call leaves when it ends, by the state it ended in.
#include <gtest/gtest.h>

#include "corvane_voip_library.h"
#include "global_phone_variables.h"
#include "language_texts.h"
#include "phone_line.h"

namespace {

TEST(PhoneLineHistory, TheEntryOfEachEndingState) {
    const struct {
        LineState state;
        bool incoming;
        bool forwarded;
        const char* event;  // none when null
        qint64 duration;
        int missed;
    } cases[] = {
        {lsRinging, true, false, "Missed call", 10, 1},
        {lsTalking, true, false, "Incoming call", 6, 0},
        {lsEarlyMedia, true, false, "Incoming call", 0, 0},
        {lsTalking, true, true, "Forwarded call", 0, 0},
        {lsTalking, false, false, "Outgoing call", 6, 0},
        {lsRingingOut, false, false, "Unanswered call", 10, 0},
        {lsDialing, false, false, nullptr, 0, 0},
        {lsResolvingPort, false, false, nullptr, 0, 0},
        {lsIdle, false, false, nullptr, 0, 0},
    };
    TLanguageTexts texts;
    // Never loaded: ending a call here must not need the engine.
    const TCorvaneVoipLibrary engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        TGlobalPhoneVariables vars("/tmp", texts, 0);
        TPhoneLine line(1, engine, vars);
        std::vector<THistoryEntry> entries;
        QObject::connect(&vars.Notifier, &TStateNotifier::HistoryEntryAdded,
                         [&](const THistoryEntry& entry) { entries.push_back(entry); });
        line.SetState(c.state);
        line.Incoming = c.incoming;
        line.Forwarded = c.forwarded;
        line.RemoteNumber = "201";
        line.StartTime = QDateTime::currentDateTime().addSecs(-10);
        line.RingDuration = 4000;
        line.HandleHangup(16);
        EXPECT_EQ(vars.MissedCalls, c.missed);
        if (c.event == nullptr) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(entries[0].Event, c.event);
        EXPECT_EQ(entries[0].Party, "201");
        EXPECT_EQ(entries[0].Line, 2);
        EXPECT_TRUE(entries[0].Cause.isEmpty());
        EXPECT_NEAR(entries[0].DurationSeconds, c.duration, 1);
    }
}

}  // namespace
