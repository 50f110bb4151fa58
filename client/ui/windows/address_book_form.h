#pragma once

#include "list_window.h"

class TAccount;
class TAddressBookEditF;
class TCorvaneListView;
class TCvBitmapButton;
struct TAddress;

// The address book window over the shared state's entries, sorted by last name. New,
// Edit and Delete save the file at once (a failure is reported, the change stays in
// memory) and announce the quick dial list changed; Dial calls the entry's phone through
// its dial account. Esc and Close hide it. UI thread only.
class TAddressBookF : public TListWindow {
    Q_OBJECT
  public:
    enum Column { kName, kFirstName, kPhone, kMailbox, kDepartment, kInfo, kAccount, kQuickDial };

    explicit TAddressBookF(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    // Reads the data directory's file into the shared state; a damaged file is reported
    // and what was read before the damage stays.
    void LoadAddressBook();
    bool SaveAddressBook();
    // One row per entry.
    void ShowAddressBook();

    // The edit dialog's result for a new or an existing entry, as its OK would apply it.
    void AddEntry(const TAddress& entry);
    void ReplaceEntry(int index, const TAddress& entry);
    void DeleteEntry(int index);
    // The entry index of the selected row; -1 when none.
    int SelectedEntry() const;
    void SelectEntry(int index);
    void Dial() override;

    QString FilePath() const;
    TCorvaneListView* List() const { return list_; }
    TCvBitmapButton* Button(const char* name) const;
    TAddressBookEditF& EditDialog();

  signals:
    void DialRequested(const QString& number, TAccount* account);
    void QuickDialChanged();
    void ErrorMessage(const QString& title, const QString& text);

  protected:
    bool CanDial() const override;

  private:
    void OpenEditor(int index);
    void Changed();
    void UpdateButtons();
    QStringList AccountNames() const;

    TCorvaneListView* list_;
    TAddressBookEditF* editor_ = nullptr;
};
