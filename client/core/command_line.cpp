#include "command_line.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QUrl>

#include "account_system.h"
#include "global_phone_variables.h"

namespace {

const QString kCallto = QStringLiteral("CALLTO://");
const QString kAccountFileSuffix = QStringLiteral(".ringova");

// A number or the user part of an address: digits, letters and the few marks numbers
// carry; nothing that could open an account prefix, a path or another parameter.
bool IsPlainTarget(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9*#+._~!-]{1,128}$"));
    return plain.match(text).hasMatch();
}

bool IsHost(const QString& text) {
    static const QRegularExpression host(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})(:[0-9]{1,5})?$"));
    return host.match(text).hasMatch();
}

// The link's scheme in lower case, and what follows its colon and any "//".
std::optional<std::pair<QString, QString>> SplitLink(const QString& link) {
    const qsizetype colon = link.indexOf(QLatin1Char(':'));
    if (colon <= 0) return std::nullopt;
    const QString scheme = link.left(colon).toLower();
    if (scheme != QLatin1String("sip") && scheme != QLatin1String("sips") &&
        scheme != QLatin1String("tel") && scheme != QLatin1String("callto")) {
        return std::nullopt;
    }
    QString rest = link.mid(colon + 1);
    if (rest.startsWith(QLatin1String("//"))) rest.remove(0, 2);
    return std::pair{scheme, rest};
}

}  // namespace

TCommandLine::TCommandLine(TGlobalPhoneVariables& vars) : vars_(vars) {}

void TCommandLine::HandleParameter(const QString& parameter) {
    if (HandleLink(parameter)) return;
    const qsizetype equals = parameter.indexOf(QLatin1Char('='));
    if (equals == -1) return;
    const QString key = parameter.left(equals).toUpper();
    const QString value = parameter.mid(equals + 1);
    if (key == QLatin1String("HOST")) {
        vars_.DatabaseHost = value;
    } else if (key == QLatin1String("DBNAME")) {
        vars_.DatabaseName = value;
    } else if (key == QLatin1String("USER")) {
        vars_.DatabaseUser = value;
    } else if (key == QLatin1String("PASSWORD")) {
        vars_.DatabasePassword = value;
    } else if (key == QLatin1String("COMPUTERUSER")) {
        vars_.UserName = value;
        vars_.ComputerUserGiven = true;
    } else if (key == QLatin1String("DIAL_STRING")) {
        if ((value + QStringLiteral("://")).toUpper().startsWith(kCallto)) HandleCalltoUrl(value);
    } else if (key == QLatin1String("ACCOUNT_FILE")) {
        emit AccountFileRequested(value, insideCalltoUrl_);
    }
}

void TCommandLine::HandleCalltoUrl(const QString& url) {
    QString rest = url.mid(kCallto.size());
    if (rest.indexOf(QLatin1Char('/')) == rest.size() - 1 && !rest.isEmpty()) rest.chop(1);
    if (rest.isEmpty()) return;
    const QScopedValueRollback insideUrl(insideCalltoUrl_, true);
    for (const QString& piece : rest.split(QLatin1Char('&'))) HandleParameter(piece);
}

bool TCommandLine::HandleLink(const QString& parameter) {
    const auto link = SplitLink(parameter);
    if (!link) return false;
    const auto& [scheme, rest] = *link;
    // A callto URL with parameters packs them, as DIAL_STRING does.
    if (scheme == QLatin1String("callto") && rest.contains(QLatin1Char('='))) {
        HandleCalltoUrl(kCallto + rest);
        return true;
    }
    const TAccount* account = vars_.AccountSystem->DefaultAccount();
    const auto dial =
        LinkDialString(parameter, account != nullptr ? account->Host : QString(), vars_.UserName);
    if (dial) {
        emit DialRequested(*dial);
    } else {
        vars_.LogSystem.Log(QStringLiteral("Link not dialled: %1").arg(parameter), 0);
    }
    return true;
}

std::optional<QString> TCommandLine::LinkDialString(const QString& link, const QString& accountHost,
                                                    const QString& localUser) {
    const auto split = SplitLink(link);
    if (!split) return std::nullopt;
    const auto& [scheme, rest] = *split;
    // URI parameters and headers are not the target.
    QString target = rest.section(QLatin1Char(';'), 0, 0).section(QLatin1Char('?'), 0, 0);
    if (scheme == QLatin1String("tel")) {
        target = QUrl::fromPercentEncoding(target.toUtf8());
        // Visual separators of a telephone number.
        target.remove(QRegularExpression(QStringLiteral("[-.() ]")));
        if (!IsPlainTarget(target)) return std::nullopt;
        return target;
    }
    const qsizetype at = target.lastIndexOf(QLatin1Char('@'));
    if (at == -1) {
        target = QUrl::fromPercentEncoding(target.toUtf8());
        if (!IsPlainTarget(target)) return std::nullopt;
        return target;
    }
    // A password in the link is never used.
    const QString user =
        QUrl::fromPercentEncoding(target.left(at).section(QLatin1Char(':'), 0, 0).toUtf8());
    const QString host = target.mid(at + 1);
    if (!IsPlainTarget(user) || !IsHost(host)) return std::nullopt;
    if (host.compare(accountHost, Qt::CaseInsensitive) == 0) return user;
    QString from = localUser;
    from.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9._~!-]")));
    if (from.isEmpty()) from = QStringLiteral("ringova");
    // The domain the call is addressed in is the host without its port.
    return QStringLiteral("SIP:%1@%2/%3@%4").arg(from, host, user, host.section(u':', 0, 0));
}

QString TCommandLine::Normalize(const QString& parameter, const QDir& workingDirectory) {
    const qsizetype equals = parameter.indexOf(QLatin1Char('='));
    if (equals != -1 &&
        parameter.left(equals).compare(QLatin1String("ACCOUNT_FILE"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("ACCOUNT_FILE=") +
               workingDirectory.absoluteFilePath(parameter.mid(equals + 1));
    }
    if (parameter.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        return QStringLiteral("ACCOUNT_FILE=") + QUrl(parameter).toLocalFile();
    }
    if (equals == -1 && !SplitLink(parameter) &&
        parameter.endsWith(kAccountFileSuffix, Qt::CaseInsensitive)) {
        return QStringLiteral("ACCOUNT_FILE=") + workingDirectory.absoluteFilePath(parameter);
    }
    return parameter;
}
