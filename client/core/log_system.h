#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include "cv_status_bar.h"

// The client's one message sink: time-stamped lines in the attached display and the last
// message in the attached status bar. UI thread only; the outputs are not owned.
class TLogSystem {
  public:
    static constexpr int kDebugLevel = 3;
    // A display holding more lines than this after a message is cleared.
    static constexpr int kMaxDisplayLines = 1000;

    void SetDisplay(QPlainTextEdit* display);
    void SetStatusBar(TCvStatusBar* statusBar);
    void SetMaxLevel(int level) { maxLevel_ = level; }
    int MaxLevel() const { return maxLevel_; }
    QString LastStatusMessage() const { return lastStatus_; }

    void Log(const QString& message, int level);

  private:
    QPointer<QPlainTextEdit> display_;
    QPointer<TCvStatusBar> statusBar_;
    QString lastStatus_;
    int maxLevel_ = 2;
};
