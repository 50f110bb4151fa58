#include "call_history.h"

#include <QFile>

#include "safe_file_writer.h"
#include "text_source.h"

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
constexpr int kFields = 6;

// Durations are written as a date-time counted from this point; UTC keeps daylight saving
// out of the arithmetic.
QDateTime DurationOrigin() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

QString Clean(QString field) {
    for (QChar& c : field) {
        if (c == u';' || c == u'\r' || c == u'\n') c = u' ';
    }
    return field;
}

}  // namespace

TCallHistory::LoadResult TCallHistory::Load(const QString& path) {
    entries_.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    LoadResult result{true, 0};
    entries_ = Parse(file.readAll(), &result.DamagedLines);
    return result;
}

std::vector<THistoryEntry> TCallHistory::Parse(const QByteArray& text, int* damagedLines) {
    std::vector<THistoryEntry> entries;
    int damaged = 0;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        // Only fields followed by ";" count: a line cut short loses its last field.
        QList<QByteArray> fields = line.split(';');
        fields.removeLast();
        bool readable = fields.size() >= kFields;
        const auto field = [&](int i) {
            return i < fields.size() ? QString::fromUtf8(fields[i]) : QString();
        };
        THistoryEntry entry;
        entry.Time = QDateTime::fromString(field(0), kTimeFormat);
        if (!entry.Time.isValid()) {
            entry.Time = QDateTime::currentDateTime();
            readable = false;
        }
        entry.Event = field(1);
        entry.Cause = field(2);
        entry.Party = field(3);
        bool number = false;
        entry.Line = field(4).toInt(&number);
        if (!number) {
            entry.Line = 1;
            readable = false;
        }
        QDateTime duration = QDateTime::fromString(field(5), kTimeFormat);
        if (duration.isValid()) {
            duration.setTimeSpec(Qt::UTC);
            entry.DurationSeconds = std::max<qint64>(DurationOrigin().secsTo(duration), 0);
        } else {
            readable = false;
        }
        if (!readable) ++damaged;
        entries.push_back(std::move(entry));
    }
    if (damagedLines != nullptr) *damagedLines = damaged;
    return entries;
}

QByteArray TCallHistory::Format(const THistoryEntry& entry) {
    const QString duration =
        DurationOrigin().addSecs(std::max<qint64>(entry.DurationSeconds, 0)).toString(kTimeFormat);
    const QString line = entry.Time.toString(kTimeFormat) + u';' + Clean(entry.Event) + u';' +
                         Clean(entry.Cause) + u';' + Clean(entry.Party) + u';' +
                         QString::number(entry.Line) + u';' + duration + u';';
    return line.toUtf8() + "\r\n";
}

bool TCallHistory::Append(const QString& path, const THistoryEntry& entry, QString* error) {
    QByteArray text;
    QFile existing(path);
    if (existing.exists()) {
        // What cannot be read must not be replaced by a file without it.
        if (!existing.open(QIODevice::ReadOnly)) {
            if (error != nullptr) *error = existing.errorString();
            return false;
        }
        text = existing.readAll();
        existing.close();
        if (!text.isEmpty() && !text.endsWith('\n')) text += "\r\n";
    }
    if (!TSafeFileWriter::Write(path, text + Format(entry), error)) return false;
    entries_.push_back(entry);
    return true;
}

bool TCallHistory::Clear(const QString& path) {
    entries_.clear();
    return !QFile::exists(path) || QFile::remove(path);
}

QString TCallHistory::DurationText(qint64 seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::array<QString, TCallHistory::kColumns> TCallHistory::Columns(const THistoryEntry& entry,
                                                                  const TTextSource& texts) {
    QString party = entry.Party;
    if (!entry.Cause.isEmpty()) party += u'(' + entry.Cause + u')';
    QString line;
    if (entry.IsVoiceMessages()) {
        line = QString::number(-static_cast<qint64>(entry.Line));
    } else if (entry.DurationSeconds != 0) {
        line = TTextSource::Subst(
            2, DurationText(entry.DurationSeconds),
            TTextSource::Subst(1, QString::number(entry.Line),
                               texts.GetText(QStringLiteral("main_history_line_duration"))));
    } else {
        line = TTextSource::Subst(1, QString::number(entry.Line),
                                  texts.GetText(QStringLiteral("main_history_line")));
    }
    return {entry.Time.toString(kTimeFormat), entry.Event, party, line};
}
