#pragma once

#include <QTimer>
#include <vector>

#include "hint.h"
#include "skinned_dialog.h"

class QCheckBox;
class QPlainTextEdit;

// The hint window beside the main window: one hint's text, a box to stop hints, and
// Previous and Next through all hints. A hint shown by name closes itself after ten
// seconds unless the user steps through the hints. UI thread only.
class THintsF : public TSkinnedDialog {
    Q_OBJECT
  public:
    static constexpr int kCloseAfterMs = 10000;

    // anchor: the main window the hints are placed against.
    THintsF(TSkinnedPhoneVariables& vars, QWidget& anchor, QWidget* parent = nullptr);

    // Reads the hints file of the data directory (once); a damaged file is reported and
    // the hints before the damage stay. False when there is no file.
    bool LoadHints(const QString& path);
    // Nothing when no hint has the name.
    void ShowHintByName(const QString& name);
    void Next();
    void Previous();

    // The window's top left for the hint: at the offsets from the anchor's left and top
    // (the offset giving the hint window's bottom edge), or right below the anchor when
    // both offsets are 0.
    static QPoint Placement(const THint& hint, const QRect& anchor, int hintHeight);

    int CurrentIndex() const { return current_; }
    QPlainTextEdit* TextArea() const { return text_; }
    QCheckBox* StopBox() const { return stop_; }
    const QTimer& CloseTimer() const { return closeTimer_; }

  signals:
    void ErrorMessage(const QString& title, const QString& text);

  private:
    void ShowCurrent();

    QWidget& anchor_;
    QPlainTextEdit* text_;
    QCheckBox* stop_;
    QTimer closeTimer_;
    int current_ = -1;
};
