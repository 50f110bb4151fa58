#include "user_data_directory.h"

#include <QDir>

QString TUserDataDirectory::Path() {
    const QString home = qEnvironmentVariable("RINGOVA_HOME");
    if (!home.isEmpty()) return QDir::cleanPath(home);
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/ringova"));
}

bool TUserDataDirectory::Prepare(QString& path, QString& error) {
    path = Path();
    if (!QDir().mkpath(path)) {
        error = QStringLiteral("Cannot create the data directory %1.").arg(path);
        return false;
    }
    if (!QDir::setCurrent(path)) {
        error = QStringLiteral("Cannot enter the data directory %1.").arg(path);
        return false;
    }
    return true;
}
