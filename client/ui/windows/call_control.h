#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>

class QComboBox;
class TAccount;
class TCorvaneVoipLibrary;
class TPhoneLine;
class TPhoneLines;
class TRingovaMainF;
class TSkinnedPhoneVariables;
class TTransferF;

// What the main window's controls do to the current line and the engine: dial, answer,
// hang up, hold, transfer, mute, volumes, DTMF from the keyboard, the line buttons, the
// level meters and the 500 ms refresh of the caller label, call time, buttons and timed
// call rules. Controls the skin does not define are skipped. UI thread only; everything
// given must outlive this object.
class TCallControl : public QObject {
    Q_OBJECT
  public:
    static constexpr int kRefreshMs = 500;

    TCallControl(TRingovaMainF& window, TSkinnedPhoneVariables& vars,
                 const TCorvaneVoipLibrary& engine, TPhoneLines& lines);
    ~TCallControl() override;

    // Binds the line buttons the window placed; again after they are placed anew.
    void AttachLineButtons();
    // The volume sliders from the stored volumes.
    void ShowVolumes();
    // Refreshes the window from the current line at once (the timer does it every 500 ms).
    void Refresh();
    // Sends a DTMF key: digit 0..15 during a call, nothing otherwise. Answers whether the
    // key was one.
    bool HandleDtmfKey(int key, Qt::KeyboardModifiers modifiers);
    // The meter positions 0..100 of the level event.
    void ShowLevels(int input, int output);
    // Dial string into the dial box; dial it on the current line, or on the first free
    // line when the current one is busy (nothing when none is free).
    void DialWithAccount(const QString& number, TAccount* account);
    // Keys pressed in this companion window are handled as if pressed in the main window.
    void AddKeyWindow(QWidget* window);

  signals:
    // A key sent this digit (0..15) on the current line.
    void DtmfKeySent(int digit);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    template <typename T>
    T* Find(const char* name) const;
    void ConnectButtons();
    void ConnectVolumes();
    void ShowLineLook(TPhoneLine& line);
    void UpdateCallButtons();
    void UpdateMuteButtons();
    void Transfer();
    void ResetHistoryButton();
    void Tick();

    TRingovaMainF& window_;
    TSkinnedPhoneVariables& vars_;
    const TCorvaneVoipLibrary& engine_;
    TPhoneLines& lines_;
    QComboBox* dialBox_;
    QList<QWidget*> keyWindows_;
    // Created on the first transfer.
    std::unique_ptr<TTransferF> transfer_;
    QTimer refresh_;
    bool blinkOn_ = false;
};
