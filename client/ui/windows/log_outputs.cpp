#include "log_outputs.h"

#include <QPlainTextEdit>

#include "cv_status_bar.h"
#include "log_system.h"

TLogOutputs::~TLogOutputs() {
    QObject::disconnect(display_);
    QObject::disconnect(status_);
}

void TLogOutputs::SetDisplay(QPlainTextEdit* display) {
    QObject::disconnect(display_);
    if (display == nullptr) return;
    display_ =
        QObject::connect(&log_, &TLogSystem::LineLogged, display, [display](const QString& line) {
            display->appendPlainText(line);
            if (display->document()->blockCount() > kMaxDisplayLines) display->clear();
        });
}

void TLogOutputs::SetStatusBar(TCvStatusBar* statusBar) {
    QObject::disconnect(status_);
    if (statusBar == nullptr) return;
    status_ = QObject::connect(
        &log_, &TLogSystem::StatusChanged, statusBar,
        [statusBar](const QString& message) { statusBar->SetPanelText(0, message); });
}
