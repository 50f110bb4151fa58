#pragma once

#include <QMetaObject>
#include <QPointer>

class QPlainTextEdit;
class TCvStatusBar;
class TLogSystem;

// Where the log's lines appear: one memo (time-stamped lines, emptied once it holds more
// than kMaxDisplayLines) and one status bar (the last message). Attaching a memo or a
// bar replaces the previous one. UI thread only; the log must outlive this object.
class TLogOutputs {
  public:
    static constexpr int kMaxDisplayLines = 1000;

    explicit TLogOutputs(TLogSystem& log) : log_(log) {}
    ~TLogOutputs();
    TLogOutputs(const TLogOutputs&) = delete;
    TLogOutputs& operator=(const TLogOutputs&) = delete;

    void SetDisplay(QPlainTextEdit* display);
    void SetStatusBar(TCvStatusBar* statusBar);

  private:
    TLogSystem& log_;
    QMetaObject::Connection display_;
    QMetaObject::Connection status_;
};
