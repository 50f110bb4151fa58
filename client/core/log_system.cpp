#include "log_system.h"

#include <QTime>

void TLogSystem::Log(const QString& message, int level) {
    if (level > maxLevel_) return;
    QString prefix;
    if (level >= 0 && level < kDebugLevel) {
        prefix = QStringLiteral(" ");
    } else if (level == kDebugLevel) {
        prefix = QStringLiteral(" DEBUG ");
    }
    emit LineLogged(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + prefix + message);
    lastStatus_ = message;
    emit StatusChanged(message);
}
