#pragma once

#include <functional>
#include <map>

#include "skinned_dialog.h"

class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class TAccount;
class TAccountOptionsFr;
class TAccountsOverviewFr;
class TAudioDevicesOptionsFr;
class TAudioGeneralOptionsFr;
class TCodecOptionsFr;
class TCorvaneVoipLibrary;
class TGeneralCallEventsOptionsFr;
class TGeneralOptionsFr;
class TMessageBoxF;
class TOptionsBaseFrame;
class TOptionsOperations;
class TPortOptionsFr;
class TRTPOptionsFr;
class TSTUNOptionsFr;

// The options dialog: a tree of categories and accounts on the left, the chosen page and
// its help on the right. OK and Apply apply what changed: to the shared state, to the
// engine and to the configuration file. Created once and kept; UI thread only; everything
// given must outlive it.
class TTreeViewOptionsF : public TSkinnedDialog {
    Q_OBJECT
  public:
    static constexpr int mrApply = 100;

    // The pages of one account.
    struct TAccountPages {
        TAccountOptionsFr* General = nullptr;
        TCodecOptionsFr* Codecs = nullptr;
        TSTUNOptionsFr* Stun = nullptr;
    };

    TTreeViewOptionsF(TSkinnedPhoneVariables& vars, const TCorvaneVoipLibrary& engine,
                      TOptionsOperations& operations, QWidget* parent = nullptr);
    ~TTreeViewOptionsF() override;

    // Loads every page and shows the dialog modally on the page shown last.
    int OpenOptions();
    // Loads the pages and builds the tree without showing the dialog.
    void Prepare();
    void ApplyOptions();
    // The page is shown, its node selected, its help text shown.
    void SelectPage(TOptionsBaseFrame* page);
    // What the new-account dialog's OK does with the name given.
    void CreateAccount(int tech, const QString& name);
    // Asks, then deletes the account and its pages.
    void DeleteAccount(TAccount* account);
    void SetAdvanced(bool on);

    // How boxes are shown: title, text, kind as the message box takes them; answers its
    // result. The skinned message box unless replaced.
    std::function<int(const QString&, const QString&, int)> ShowMessage;
    // Whether a call uses the account now: such an account cannot be deleted. None by
    // default.
    std::function<bool(const TAccount*)> AccountInUse = [](const TAccount*) { return false; };

    TOptionsBaseFrame* CurrentPage() const { return current_; }
    QTreeWidget* Tree() const { return tree_; }
    QLabel* Help() const { return help_; }
    QCheckBox* AdvancedCheck() const { return advanced_; }
    // Tree node texts, depth first, children indented by two spaces each.
    QStringList TreeOutline() const;
    const TAccountPages* PagesOf(const TAccount* account) const;

    TAccountsOverviewFr* SipAccounts = nullptr;
    TAccountsOverviewFr* IaxAccounts = nullptr;
    TPortOptionsFr* SipOptions = nullptr;
    TPortOptionsFr* IaxOptions = nullptr;
    TRTPOptionsFr* RtpOptions = nullptr;
    TSTUNOptionsFr* StunOptions = nullptr;
    TCodecOptionsFr* CodecOptions = nullptr;
    TAudioGeneralOptionsFr* AudioGeneral = nullptr;
    TAudioDevicesOptionsFr* AudioDevices = nullptr;
    TGeneralOptionsFr* General = nullptr;
    TGeneralCallEventsOptionsFr* CallEvents = nullptr;

  public slots:
    void done(int result) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void LoadPages();
    void BuildCategoryTree(bool reload);
    template <typename Page>
    Page* AddPage(Page* page);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int icon,
                             TOptionsBaseFrame* page);
    void ShowNode(QTreeWidgetItem* item);
    void NewAccountNode(int tech);
    TOptionsBaseFrame* PageOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* NodeOf(const TOptionsBaseFrame* page) const;
    // Applies the account pages; true when a general page had changed.
    bool ApplyAccountOptions();
    template <typename Page>
    void DropPage(Page*& page);
    // Builds the tree again and shows the page shown before, or the first page when the
    // tree no longer has it.
    void RebuildKeepingPage(bool reload);

    const TCorvaneVoipLibrary& engine_;
    TOptionsOperations& operations_;
    QTreeWidget* tree_;
    QWidget* pageArea_;
    QLabel* help_;
    QCheckBox* advanced_;
    TMessageBoxF* messageBox_;
    TOptionsBaseFrame* current_ = nullptr;
    std::map<const TAccount*, TAccountPages> accountPages_;
    bool pagesCreated_ = false;
};
