#include "call_history.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "language_texts.h"

namespace {

QDateTime At(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm:ss");
}

THistoryEntry Entry(const char* event, const char* cause, const char* party, int line,
                    qint64 seconds) {
    return {At("2026-05-04 13:14:15"), event, cause, party, line, seconds};
}

TEST(CallHistory, LinesAsWritten) {
    const struct {
        THistoryEntry entry;
        QByteArray line;
    } cases[] = {
        {Entry("Missed call", "", "201", 2, 0),
         "2026-05-04 13:14:15;Missed call;;201;2;1899-12-30 00:00:00;\r\n"},
        {Entry("Outgoing call", "", "bob", 1, 83),
         "2026-05-04 13:14:15;Outgoing call;;bob;1;1899-12-30 00:01:23;\r\n"},
        // A call longer than a day moves the duration's date on.
        {Entry("Incoming call", "", "7", 6, 90061),
         "2026-05-04 13:14:15;Incoming call;;7;6;1899-12-31 01:01:01;\r\n"},
        {Entry("New voice messages", "", "office", -3, 0),
         "2026-05-04 13:14:15;New voice messages;;office;-3;1899-12-30 00:00:00;\r\n"},
        // Separators inside a field would split the entry when it is read back.
        {Entry("Rejected call", "user busy", "a;b\r\nc", 1, 0),
         "2026-05-04 13:14:15;Rejected call;user busy;a b  c;1;1899-12-30 00:00:00;\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TCallHistory::Format(c.entry), c.line) << c.line.toStdString();
        const auto read = TCallHistory::Parse(c.line);
        ASSERT_EQ(read.size(), 1U);
        EXPECT_EQ(read[0].Time, c.entry.Time);
        EXPECT_EQ(read[0].Line, c.entry.Line);
        EXPECT_EQ(read[0].DurationSeconds, c.entry.DurationSeconds);
    }
}

TEST(CallHistory, DamagedLinesReadWithFallbacks) {
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const struct {
        const char* line;
        const char* party;
        int lineNumber;
        qint64 duration;
        bool damaged;
        bool timeNow;
    } cases[] = {
        {"2026-05-04 13:14:15;Missed call;;201;2;1899-12-30 00:00:05;", "201", 2, 5, false, false},
        // Without its last ";" the duration is lost.
        {"2026-05-04 13:14:15;Missed call;;201;2;1899-12-30 00:00:05", "201", 2, 0, true, false},
        {"garbage;Missed call;;201;x;;", "201", 1, 0, true, true},
        {"2026-05-04 13:14:15;Missed call", "", 1, 0, true, false},
        {"\x01\xff\xfe;;;\x80\x81;99999999999;9999-99-99 99:99:99;", "\ufffd\ufffd", 1, 0, true,
         true},
        // A duration before the zero point is no duration.
        {"2026-05-04 13:14:15;x;;p;3;1899-12-29 00:00:00;", "p", 3, 0, false, false},
    };
    for (const auto& c : cases) {
        int damaged = -1;
        const auto read = TCallHistory::Parse(QByteArray(c.line) + "\r\n", &damaged);
        ASSERT_EQ(read.size(), 1U) << c.line;
        EXPECT_EQ(read[0].Party, QString::fromUtf8(c.party)) << c.line;
        EXPECT_EQ(read[0].Line, c.lineNumber) << c.line;
        EXPECT_EQ(read[0].DurationSeconds, c.duration) << c.line;
        EXPECT_EQ(damaged, c.damaged ? 1 : 0) << c.line;
        EXPECT_EQ(read[0].Time >= before, c.timeNow) << c.line;
    }
    // Blank lines and a bare LF ending are no entries.
    EXPECT_EQ(TCallHistory::Parse("\r\n\n\n").size(), 0U);
}

TEST(CallHistory, RowsOfTheWindow) {
    TLanguageTexts texts;
    const struct {
        THistoryEntry entry;
        const char* party;
        const char* line;
    } cases[] = {
        {Entry("Missed call", "", "201", 2, 0), "201", "Line 2"},
        {Entry("Rejected call", "user busy", "bob", 1, 0), "bob(user busy)", "Line 1"},
        {Entry("Outgoing call", "", "bob", 4, 3725), "bob", "Line 4 - 01:02:05"},
        {Entry("New voice messages", "", "office", -3, 0), "office", "3"},
        {Entry("New voice messages", "", "office", 0, 0), "office", "0"},
    };
    for (const auto& c : cases) {
        const auto row = TCallHistory::Columns(c.entry, texts);
        EXPECT_EQ(row[0], "2026-05-04 13:14:15");
        EXPECT_EQ(row[1], c.entry.Event);
        EXPECT_EQ(row[2], c.party);
        EXPECT_EQ(row[3], c.line);
    }
}

class HistoryFile : public ::testing::Test {
  protected:
    QString Path() const { return dir.filePath("history.txt"); }
    QByteArray Bytes() const {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void Write(const QByteArray& bytes) const {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir dir;
    TCallHistory history;
};

TEST_F(HistoryFile, AppendCreatesExtendsAndKeepsWhatItCannotRead) {
    EXPECT_FALSE(history.Load(Path()).Opened);
    ASSERT_TRUE(history.Append(Path(), Entry("Missed call", "", "201", 2, 0)));
    EXPECT_EQ(Bytes(), TCallHistory::Format(Entry("Missed call", "", "201", 2, 0)));
    // A damaged last line without its line end stays, and the new entry gets a line of
    // its own.
    Write("\x01\x02 not a history line");
    ASSERT_TRUE(history.Append(Path(), Entry("Outgoing call", "", "bob", 1, 4)));
    EXPECT_EQ(Bytes(), "\x01\x02 not a history line\r\n" +
                           TCallHistory::Format(Entry("Outgoing call", "", "bob", 1, 4)));
    const auto result = history.Load(Path());
    EXPECT_TRUE(result.Opened);
    EXPECT_EQ(result.DamagedLines, 1);
    ASSERT_EQ(history.Entries().size(), 2U);
    EXPECT_EQ(history.Entries()[1].Party, "bob");
}

TEST_F(HistoryFile, AFailedAppendChangesNothing) {
    Write(TCallHistory::Format(Entry("Missed call", "", "201", 2, 0)));
    history.Load(Path());
    // The file is a directory's name now: nothing can be written there.
    const QString blocked = dir.filePath("blocked");
    ASSERT_TRUE(QDir().mkpath(blocked + "/history.txt"));
    QString error;
    EXPECT_FALSE(history.Append(blocked + "/history.txt", Entry("x", "", "y", 1, 0), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(history.Entries().size(), 1U);
}

TEST_F(HistoryFile, ClearDeletesTheFileAndWorksWithoutOne) {
    ASSERT_TRUE(history.Append(Path(), Entry("Missed call", "", "201", 2, 0)));
    EXPECT_TRUE(history.Clear(Path()));
    EXPECT_FALSE(QFile::exists(Path()));
    EXPECT_TRUE(history.Entries().empty());
    EXPECT_TRUE(history.Clear(Path()));
}

}  // namespace
