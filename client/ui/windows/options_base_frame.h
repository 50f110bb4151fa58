#pragma once

#include <QFrame>
#include <QString>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class TAccount;
class TCvBitmapButton;
class TSkinnedPhoneVariables;

// One page of the options dialog: it fills its controls from the settings it edits, notes
// whether the user changed anything, and writes its controls back when the dialog
// applies. Pages with advanced settings keep them in a second group shown only in
// advanced mode. UI thread only; the settings must outlive the page.
class TOptionsBaseFrame : public QFrame {
    Q_OBJECT
  public:
    // What changed on an account page besides its plain values.
    static constexpr int kCustomCodecsSwitched = 1;
    static constexpr int kStunUsageChanged = 2;

    TOptionsBaseFrame(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    // Fills the controls from the settings; afterwards nothing counts as changed.
    void Load();
    // Writes the controls into the settings and clears every change mark.
    void Save();
    virtual void ShowPage();
    virtual void UpdateLayout();
    void SetAdvanced(bool on);
    bool Advanced() const { return advanced_; }
    // The language key of the page's help text.
    virtual QString GetHelpKey() const { return {}; }
    // The account the page edits, if any.
    virtual TAccount* Account() const { return nullptr; }

    // The user changed a value (also set by the dialog to have the page applied again).
    bool Changed = false;
    // A value the account's engine user is made from changed: the user must be re-created.
    bool AccountChanged = false;
    int ChangeBits = 0;

  signals:
    // Asks the dialog to show the page of this account.
    void AccountPageRequested(TAccount* account);
    // A notice for the user (title and text), shown in the dialog's message box.
    void NoticeRequested(const QString& title, const QString& text);

  protected:
    virtual void LoadPage() = 0;
    virtual void SavePage() = 0;

    QString Text(const char* key) const;
    // The normal group with the caption key's text; the advanced group (created on first
    // use) below it.
    QFormLayout* NormalGroup(const char* captionKey);
    QFormLayout* AdvancedGroup(const char* captionKey);
    // Controls whose every change marks the page: changed, or account-changed for the
    // values the engine user is made from.
    QLineEdit* AddEdit(QFormLayout* form, const char* labelKey, int maxLength,
                       bool credential = false);
    QCheckBox* AddCheck(QFormLayout* form, const char* textKey, bool credential = false);
    QComboBox* AddCombo(QFormLayout* form, const char* labelKey);
    // A path field with the skin's browse button beside it (the caller connects it).
    QLineEdit* AddPathEdit(QFormLayout* form, const char* labelKey, TCvBitmapButton** browse);
    // A field of at most digits decimal digits.
    QLineEdit* AddNumber(QFormLayout* form, const char* labelKey, int digits);
    // Shown but not usable here; the hint says where it is.
    void Advertise(QWidget* control);
    void MarkChanged(bool credential);
    bool Loading() const { return loading_; }
    // The number in the field, or previous when it holds none (or one out of range).
    static int NumberOr(const QLineEdit* field, int previous, int maximum);

    TSkinnedPhoneVariables& vars_;

  private:
    QLineEdit* TrackedEdit(QWidget* parent, int maxLength, bool credential);

    QGroupBox* normal_ = nullptr;
    QGroupBox* advancedGroup_ = nullptr;
    bool advanced_ = false;
    bool loading_ = false;
};
