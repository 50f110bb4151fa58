#include "call_history.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "safe_file_writer.h"
#include "text_source.h"

namespace {

constexpr int kFields = 6;
constexpr qint64 kSecondsPerDay = 86400;
// Durations are written as a date-time counted from this day.
const QDate kDurationOrigin(1899, 12, 30);

QString Clean(QString field) {
    for (QChar& c : field) {
        if (c == u';' || c == u'\r' || c == u'\n') c = u' ';
    }
    return field;
}

// "YYYY-MM-DD HH:NN:SS" exactly, and nothing else.
std::optional<std::pair<QDate, QTime>> ParseStamp(std::string_view text) {
    static constexpr std::string_view kPattern = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kPattern.size()) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return std::nullopt;
    }
    const auto number = [&](size_t at, size_t length) {
        int value = 0;
        for (size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return std::pair{date, time};
}

QString StampText(const QDate& date, const QTime& time) {
    char text[40];
    const int length =
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(),
                      date.day(), time.hour(), time.minute(), time.second());
    return QString::fromLatin1(text, std::clamp(length, 0, static_cast<int>(sizeof text) - 1));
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
    // Looked up once: the time of an entry whose own time cannot be read.
    std::optional<QDateTime> now;
    const std::string_view all(text.constData(), static_cast<size_t>(text.size()));
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // Only fields followed by ";" count: a line cut short loses its last field.
        std::string_view fields[kFields];
        int count = 0;
        for (size_t at = 0; count < kFields;) {
            const size_t semicolon = line.find(';', at);
            if (semicolon == std::string_view::npos) break;
            fields[count++] = line.substr(at, semicolon - at);
            at = semicolon + 1;
        }
        bool readable = count == kFields;
        const auto field = [&](int i) {
            return QString::fromUtf8(fields[i].data(), static_cast<qsizetype>(fields[i].size()));
        };
        THistoryEntry entry;
        if (const auto stamp = ParseStamp(fields[0])) {
            entry.Time = QDateTime(stamp->first, stamp->second);
        } else {
            if (!now) now = QDateTime::currentDateTime();
            entry.Time = *now;
            readable = false;
        }
        entry.Event = field(1);
        entry.Cause = field(2);
        entry.Party = field(3);
        const std::string_view line5 = fields[4];
        const auto [rest, error] =
            std::from_chars(line5.data(), line5.data() + line5.size(), entry.Line);
        if (line5.empty() || error != std::errc() || rest != line5.data() + line5.size()) {
            entry.Line = 1;
            readable = false;
        }
        if (const auto stamp = ParseStamp(fields[5])) {
            const qint64 seconds = kDurationOrigin.daysTo(stamp->first) * kSecondsPerDay +
                                   stamp->second.msecsSinceStartOfDay() / 1000;
            entry.DurationSeconds = std::max<qint64>(seconds, 0);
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
    const qint64 seconds = std::max<qint64>(entry.DurationSeconds, 0);
    const QString duration = StampText(
        kDurationOrigin.addDays(seconds / kSecondsPerDay),
        QTime::fromMSecsSinceStartOfDay(static_cast<int>(seconds % kSecondsPerDay) * 1000));
    const QString line = StampText(entry.Time.date(), entry.Time.time()) + u';' +
                         Clean(entry.Event) + u';' + Clean(entry.Cause) + u';' +
                         Clean(entry.Party) + u';' + QString::number(entry.Line) + u';' + duration +
                         u';';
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
    return {StampText(entry.Time.date(), entry.Time.time()), entry.Event, party, line};
}
