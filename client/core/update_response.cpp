#include "update_response.h"

#include <QLocale>
#include <QStringList>
#include <QUrl>

TUpdateResponse TUpdateResponse::Parse(const QString& response, long long engineVersion) {
    TUpdateResponse result;
    const QStringList fields = response.split(QLatin1Char(','));
    const QLocale c = QLocale::c();
    bool ok = false;
    const double client = c.toDouble(fields.value(0).trimmed(), &ok);
    if (ok && client > c.toDouble(QString::fromLatin1(kClientVersion))) result.Available = true;
    if (fields.size() > 1) {
        const long long engine = fields[1].trimmed().toLongLong(&ok);
        if (ok && engine > engineVersion) result.Available = true;
    }
    if (!result.Available) return result;
    // Everything after the last field looked at; its trailing line break is no part of it.
    const int examined = static_cast<int>(std::min<qsizetype>(fields.size() - 1, 2));
    const QString address = fields.mid(examined).join(QLatin1Char(',')).trimmed();
    const QUrl url(address, QUrl::StrictMode);
    const bool web =
        url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (url.isValid() && web && !url.host().isEmpty()) {
        result.Address = url.toString();
    } else {
        result.Available = false;
    }
    return result;
}
