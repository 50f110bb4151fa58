#include "start_with_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The Exec key's quoting: the whole path in double quotes, with the characters that
// stay special inside them escaped.
QString QuotedProgram(const QString& program) {
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // A desktop entry's value is itself unescaped once more, and "%" starts a field code.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

QString TStartWithSession::EntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + QString::fromLatin1(kEntryName);
}

QByteArray TStartWithSession::EntryText(const QString& program) {
    QString text = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Ringova\n"
        "Comment=Softphone\n"
        "Icon=ringova\n"
        "Exec=%1\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n");
    // Newlines would end the key and start others of the caller's making.
    QString exec = QuotedProgram(program);
    exec.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    return text.arg(exec).toUtf8();
}

bool TStartWithSession::Set(bool on, const QString& program, QString& error) {
    const QString path = EntryPath();
    if (!on) {
        QFile entry(path);
        if (!entry.exists() || entry.remove()) return true;
        error = entry.errorString();
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("cannot create %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    QSaveFile entry(path);
    const QByteArray text = EntryText(program);
    if (!entry.open(QIODevice::WriteOnly) || entry.write(text) != text.size() || !entry.commit()) {
        error = entry.errorString();
        return false;
    }
    return true;
}
