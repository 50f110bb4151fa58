#include "log_system.h"

#include <QPlainTextEdit>
#include <QTime>

#include "cv_status_bar.h"

void TLogSystem::SetDisplay(QPlainTextEdit* display) {
    display_ = display;
}
void TLogSystem::SetStatusBar(TCvStatusBar* statusBar) {
    statusBar_ = statusBar;
}

void TLogSystem::Log(const QString& message, int level) {
    if (level > maxLevel_) return;
    if (display_ != nullptr) {
        QString prefix;
        if (level >= 0 && level < kDebugLevel) {
            prefix = QStringLiteral(" ");
        } else if (level == kDebugLevel) {
            prefix = QStringLiteral(" DEBUG ");
        }
        display_->appendPlainText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) +
                                  prefix + message);
        if (display_->document()->blockCount() > kMaxDisplayLines) display_->clear();
    }
    if (statusBar_ != nullptr) {
        statusBar_->SetPanelText(0, message);
        lastStatus_ = message;
    }
}
