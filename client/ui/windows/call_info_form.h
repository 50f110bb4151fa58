#pragma once

#include <QTimer>

#include "corvane_form.h"

class QLabel;
class TPhoneLine;
class TPhoneLines;
class TSkinnedPhoneVariables;

// The small window that floats above the main window's top edge and tells about one
// line's call: number, codec, technology, state, account, duration and status. It
// follows the current line and the line under the mouse, and closes itself a while after
// the call is over. Its look comes from the skin form "call_info". UI thread only; the
// shared state, the lines and the main window must outlive it.
class TRingovaCallInfoF : public TCorvaneForm {
    Q_OBJECT
  public:
    static constexpr int kRefreshMs = 500;
    static constexpr int kHoverCloseMs = 500;
    static constexpr int kIdleCloseMs = 3000;

    TRingovaCallInfoF(TSkinnedPhoneVariables& vars, TPhoneLines& lines, QWidget& mainWindow);

    // Follows the lines, their buttons and the main window from now on.
    void Attach(const QList<class TCvBitmapButton*>& lineButtons);
    // Shows line, unless it is idle: then, when another line is shown than the current
    // one, the window closes shortly.
    void ShowCallInfo(const char* captionKey, TPhoneLine& current, TPhoneLine& line);
    void RefreshCallInfo();
    // Centred over the main window, its bottom edge on the main window's top edge.
    void PlaceCallInfo();

    const TPhoneLine* ShownLine() const { return shown_; }
    bool Closing() const { return close_.isActive(); }
    // The text of a label the skin defines; empty otherwise.
    QString LabelText(const char* name) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* Label(const char* name) const;
    void SetLabel(const char* name, const QString& text);
    void CloseAfter(int ms);
    void ShowCurrent();

    TSkinnedPhoneVariables& vars_;
    TPhoneLines& lines_;
    QWidget& main_;
    TPhoneLine* shown_ = nullptr;
    QTimer close_;
    QTimer refresh_;
};
