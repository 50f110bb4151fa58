#pragma once

#include <QDateTime>
#include <QString>

// One line of the call history: a finished, missed, rejected or failed call, or a change
// in the number of waiting voice messages.
struct THistoryEntry {
    QDateTime Time;
    QString Event;  // the event's text in the language of the moment it was written
    QString Cause;  // rejected and failed calls only
    QString Party;  // the other party; for voice messages, the account's name
    int Line = 1;   // 1..6; for voice messages, minus the number of new messages
    qint64 DurationSeconds = 0;

    bool IsVoiceMessages() const { return Line <= 0; }
};
