#pragma once

#include <QStringList>

#include "address.h"
#include "skinned_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class TCvBitmapButton;

// Edits one address book entry. OK is enabled exactly when the first name and the phone
// are both filled in, checked again at every change (an entry opened for editing starts
// with OK enabled, whatever it holds). Enter confirms while OK is enabled, Esc cancels.
// UI thread only.
class TAddressBookEditF : public TSkinnedDialog {
    Q_OBJECT
  public:
    enum Field { kLastName, kFirstName, kPhone, kMailbox, kDepartment, kInfo, kFieldCount };

    explicit TAddressBookEditF(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    // A new entry (empty fields, OK off) or an existing one; the dial account is chosen
    // among the accounts' names, nothing selected when its name is not among them.
    void Prepare(const TAddress* entry, const QStringList& accountNames);
    void Store(TAddress& entry) const;

    QLineEdit* Edit(Field field) const { return edits_[field]; }
    QComboBox* AccountBox() const { return account_; }
    QCheckBox* QuickDialBox() const { return quickDial_; }
    TCvBitmapButton* OkButton() const { return ok_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void CheckRequired();

    QLineEdit* edits_[kFieldCount];
    QComboBox* account_;
    QCheckBox* quickDial_;
    TCvBitmapButton* ok_;
};
