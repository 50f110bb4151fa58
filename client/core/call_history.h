#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

#include "history_entry.h"

class TTextSource;

// The call history file: one entry a line, six fields each followed by ";", lines ended by
// CR LF, times and durations as "YYYY-MM-DD HH:NN:SS" (a duration counted from
// 1899-12-30 00:00:00). Keeps the entries of the session in file order. UI thread only.
class TCallHistory {
  public:
    static constexpr const char* kFileName = "history.txt";
    static constexpr int kColumns = 4;

    struct LoadResult {
        bool Opened = false;   // false: no file, or it cannot be read
        int DamagedLines = 0;  // lines shown with a fallback for a field they lack
    };

    // Replaces the entries with the file's.
    LoadResult Load(const QString& path);
    // Reads the text the same way; the lines that needed a fallback are counted.
    static std::vector<THistoryEntry> Parse(const QByteArray& text, int* damagedLines = nullptr);
    // One line, CR LF included. A ";" or line break inside a field would split the entry
    // when read back, so each becomes a space.
    static QByteArray Format(const THistoryEntry& entry);
    // Adds the line to the file (created when missing) and the entry to the list. The
    // file is rewritten whole through a temporary file, so a failure leaves it as it was;
    // false then, and nothing is added.
    bool Append(const QString& path, const THistoryEntry& entry, QString* error = nullptr);
    // Empties the list and deletes the file; false when the file stays.
    bool Clear(const QString& path);

    // The row the window shows: time, event, party with the cause in parentheses, and
    // the line with the duration (or the voice-message count).
    static std::array<QString, kColumns> Columns(const THistoryEntry& entry,
                                                 const TTextSource& texts);
    static QString DurationText(qint64 seconds);

    const std::vector<THistoryEntry>& Entries() const { return entries_; }

  private:
    std::vector<THistoryEntry> entries_;
};
