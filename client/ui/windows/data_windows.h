#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class TAccount;
class TAccountFileImport;
class TAddressBookF;
class TCompanionDock;
class THintsF;
class THistoryF;
class TQuickDialF;
class TRingovaMainF;
class TSkinnedPhoneVariables;
struct THistoryEntry;

// The windows over the client's own files, joined to the main window: the history
// (its button, the entries the call events leave), the address book and the quick dial
// list with its button and docking, the context hints, and the account files waiting to
// be imported. UI thread only; everything given must outlive this object.
class TDataWindows : public QObject {
    Q_OBJECT
  public:
    using Dial = std::function<void(const QString& number, TAccount* account)>;
    // Pending imports wait this long between looks for an open dialog.
    static constexpr int kImportPollMs = 500;

    TDataWindows(TRingovaMainF& window, TSkinnedPhoneVariables& vars, TCompanionDock& dock,
                 Dial dial);
    ~TDataWindows() override;

    // Reads the history and address book files and fills the windows.
    void Load();
    void SetImporter(std::unique_ptr<TAccountFileImport> importer);
    // The file is imported once no modal dialog is open; a newer request replaces it.
    // askFirst: see TAccountFileImport::Import.
    void RequestImport(const QString& path, bool askFirst);
    // Does nothing while hints are off; the hints file is read on the first request.
    void ShowContextHint(const QString& name);
    void ToggleQuickDial();

    THistoryF& History() const { return *history_; }
    TAddressBookF& AddressBook() const { return *addressBook_; }
    TQuickDialF& QuickDial() const { return *quickDial_; }
    THintsF* Hints() const { return hints_.get(); }
    bool QuickDialShown() const { return quickDialShown_; }

  signals:
    void ErrorMessage(const QString& title, const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AddHistoryEntry(const THistoryEntry& entry);
    void RunPendingImport();

    TRingovaMainF& window_;
    TSkinnedPhoneVariables& vars_;
    TCompanionDock& dock_;
    Dial dial_;
    std::unique_ptr<THistoryF> history_;
    std::unique_ptr<TAddressBookF> addressBook_;
    std::unique_ptr<TQuickDialF> quickDial_;
    std::unique_ptr<THintsF> hints_;
    std::unique_ptr<TAccountFileImport> importer_;
    bool quickDialShown_ = false;
    QString pendingImport_;
    bool pendingImportAsks_ = false;
    QTimer importTimer_;
};
