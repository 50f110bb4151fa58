#include "treeview_options_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "accounts_overview_frame.h"
#include "audio_devices_options_frame.h"
#include "audio_general_options_frame.h"
#include "codec_options_frame.h"
#include "corvane_panel.h"
#include "corvane_voip_library.h"
#include "general_call_events_options_frame.h"
#include "general_options_frame.h"
#include "iax_account_options_frame.h"
#include "messagebox_form.h"
#include "new_account_form.h"
#include "options_operations.h"
#include "port_options_frame.h"
#include "rtp_options_frame.h"
#include "sip_account_options_frame.h"
#include "skinned_phone_variables.h"
#include "stun_options_frame.h"

namespace {

constexpr int kClientWidth = 640;
constexpr int kBodyHeight = 430;
constexpr int kTreeWidth = 190;
constexpr int kMargin = 8;
constexpr int kPageRole = Qt::UserRole;
// On an "add a new account" node: the technology plus one.
constexpr int kNewAccountRole = Qt::UserRole + 1;

enum Icon {
    kIconSip = 0,
    kIconIax = 1,
    kIconProtocols = 2,
    kIconAudio = 4,
    kIconGeneral = 5,
    kIconAccount = 6,
    kIconNewSip = 9,
    kIconNewIax = 10
};

}  // namespace

TTreeViewOptionsF::TTreeViewOptionsF(TSkinnedPhoneVariables& vars,
                                     const TCorvaneVoipLibrary& engine,
                                     TOptionsOperations& operations, QWidget* parent)
    : TSkinnedDialog(vars, QStringLiteral("treeview_options"), parent),
      engine_(engine),
      operations_(operations),
      tree_(new QTreeWidget(Body())),
      pageArea_(new QWidget(Body())),
      help_(new QLabel(Body())),
      advanced_(new QCheckBox(Text(QStringLiteral("treeview_options_advanced")), Body())),
      messageBox_(new TMessageBoxF(vars, this)) {
    setWindowTitle(Text(QStringLiteral("treeview_options_caption")));
    ShowMessage = [this](const QString& title, const QString& text, int kind) {
        return messageBox_->ShowMessageBox(title, text, kind);
    };
    tree_->setHeaderHidden(true);
    tree_->setFixedWidth(kTreeWidth);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->installEventFilter(this);
    help_->setWordWrap(true);
    help_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    help_->setFrameShape(QFrame::StyledPanel);
    help_->setMinimumHeight(60);
    auto* left = new QVBoxLayout;
    left->addWidget(tree_, 1);
    left->addWidget(advanced_);
    auto* right = new QVBoxLayout;
    auto* pages = new QVBoxLayout(pageArea_);
    pages->setContentsMargins(0, 0, 0, 0);
    right->addWidget(pageArea_, 1);
    right->addWidget(help_);
    auto* body = new QHBoxLayout(Body());
    body->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    body->addLayout(left);
    body->addLayout(right, 1);

    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ShowNode(item); });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (const int tech = item->data(0, kNewAccountRole).toInt(); tech > 0)
            NewAccountNode(tech - 1);
    });
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = tree_->itemAt(at);
        TOptionsBaseFrame* page = PageOf(item);
        auto* general = qobject_cast<TAccountOptionsFr*>(page);
        if (general == nullptr) return;
        QMenu menu(this);
        TAccount* account = general->Account();
        menu.addAction(Text(QStringLiteral("treeview_options_delete")), this,
                       [this, account] { DeleteAccount(account); });
        menu.exec(tree_->viewport()->mapToGlobal(at));
    });
    connect(advanced_, &QCheckBox::toggled, this, &TTreeViewOptionsF::SetAdvanced);

    TCorvanePanel* bottom = AddBottomPanel();
    AddButton(bottom, QStringLiteral("btn_ok"), mrOk);
    AddButton(bottom, QStringLiteral("btn_apply"), mrApply);
    AddButton(bottom, QStringLiteral("btn_cancel"), mrCancel);
    SetKeyResults(mrOk, mrCancel);
    Arrange(kClientWidth, kBodyHeight);
    ApplySkin();
}

TTreeViewOptionsF::~TTreeViewOptionsF() = default;

template <typename Page>
Page* TTreeViewOptionsF::AddPage(Page* page) {
    page->setParent(pageArea_);
    pageArea_->layout()->addWidget(page);
    page->hide();
    connect(page, &TOptionsBaseFrame::NoticeRequested, this,
            [this](const QString& title, const QString& text) { ShowMessage(title, text, 0); });
    connect(page, &TOptionsBaseFrame::AccountPageRequested, this, [this](TAccount* account) {
        if (const TAccountPages* pages = PagesOf(account)) SelectPage(pages->General);
    });
    return page;
}

void TTreeViewOptionsF::LoadPages() {
    if (!pagesCreated_) {
        pagesCreated_ = true;
        AudioGeneral = AddPage(new TAudioGeneralOptionsFr(vars_));
        AudioDevices = AddPage(new TAudioDevicesOptionsFr(vars_, engine_));
        CodecOptions = AddPage(new TCodecOptionsFr(vars_, *vars_.CodecSystem, nullptr));
        SipOptions = AddPage(new TPortOptionsFr(vars_, vars_.SipPort, "sip_options_caption",
                                                "sip_options_port", "sip_options_help"));
        IaxOptions = AddPage(new TPortOptionsFr(vars_, vars_.IaxPort, "iax_options_caption",
                                                "iax_options_port", "iax_options_help"));
        RtpOptions = AddPage(new TRTPOptionsFr(vars_));
        StunOptions = AddPage(new TSTUNOptionsFr(vars_, nullptr));
        General = AddPage(new TGeneralOptionsFr(vars_));
        CallEvents = AddPage(new TGeneralCallEventsOptionsFr(vars_));
        SipAccounts = AddPage(new TAccountsOverviewFr(vars_, TAccount::kSip));
        IaxAccounts = AddPage(new TAccountsOverviewFr(vars_, TAccount::kIax));
        for (TAccountsOverviewFr* overview : {SipAccounts, IaxAccounts})
            connect(overview, &TAccountsOverviewFr::AccountDeleteRequested, this,
                    &TTreeViewOptionsF::DeleteAccount);
    }
    for (TOptionsBaseFrame* page : std::initializer_list<TOptionsBaseFrame*>{
             AudioGeneral, AudioDevices, CodecOptions, SipOptions, IaxOptions, RtpOptions,
             StunOptions, General, CallEvents, SipAccounts, IaxAccounts})
        page->Load();
}

QTreeWidgetItem* TTreeViewOptionsF::AddNode(QTreeWidgetItem* parent, const QString& text, int icon,
                                            TOptionsBaseFrame* page) {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    item->setText(0, text);
    if (const TCvImageList* icons = vars_.Skin().GetImageList(QStringLiteral("16x16_icon"))) {
        const QImage image = icons->MaskedImage(icon);
        if (!image.isNull()) item->setIcon(0, QIcon(QPixmap::fromImage(image)));
    }
    item->setData(0, kPageRole, QVariant::fromValue(static_cast<QObject*>(page)));
    return item;
}

void TTreeViewOptionsF::BuildCategoryTree(bool reload) {
    const QSignalBlocker quiet(tree_);
    tree_->clear();
    const auto text = [this](const char* key) { return Text(QString::fromLatin1(key)); };
    QTreeWidgetItem* sip =
        AddNode(nullptr, text("treeview_options_category_sip_accounts"), kIconSip, SipAccounts);
    QTreeWidgetItem* iax =
        AddNode(nullptr, text("treeview_options_category_iax_accounts"), kIconIax, IaxAccounts);
    for (const auto& owned : vars_.AccountSystem->Accounts()) {
        TAccount* account = owned.get();
        TAccountPages& pages = accountPages_[account];
        const bool sipAccount = account->Tech == TAccount::kSip;
        const auto load = [&](TOptionsBaseFrame* page, bool created) {
            if (!created && !reload) return;
            page->Load();
            // An account the engine does not know yet gets its user at the next apply.
            if (page == pages.General && account->UserId == -1) page->AccountChanged = true;
        };
        const bool newGeneral = pages.General == nullptr;
        if (newGeneral) {
            pages.General = sipAccount ? static_cast<TAccountOptionsFr*>(
                                             AddPage(new TSIPAccountOptionsFr(vars_, *account)))
                                       : AddPage(new TIAXAccountOptionsFr(vars_, *account));
        }
        load(pages.General, newGeneral);
        QTreeWidgetItem* node =
            AddNode(sipAccount ? sip : iax, account->Name, kIconAccount, pages.General);
        if (account->CustomCodecs()) {
            const bool created = pages.Codecs == nullptr;
            if (created)
                pages.Codecs = AddPage(new TCodecOptionsFr(vars_, *account->Codecs(), account));
            load(pages.Codecs, created);
            AddNode(node, text("treeview_options_category_default_audio_codecs"), kIconAccount,
                    pages.Codecs);
        }
        if (sipAccount && account->UseStun() == TAccount::kOwnStun) {
            const bool created = pages.Stun == nullptr;
            if (created) pages.Stun = AddPage(new TSTUNOptionsFr(vars_, account));
            load(pages.Stun, created);
            AddNode(node, text("treeview_options_category_stun"), kIconAccount, pages.Stun);
        }
    }
    AddNode(sip, text("treeview_options_category_new_sip_account"), kIconNewSip, nullptr)
        ->setData(0, kNewAccountRole, TAccount::kSip + 1);
    AddNode(iax, text("treeview_options_category_new_iax_account"), kIconNewIax, nullptr)
        ->setData(0, kNewAccountRole, TAccount::kIax + 1);
    if (advanced_->isChecked()) {
        QTreeWidgetItem* protocols =
            AddNode(nullptr, text("treeview_options_category_protocol"), kIconProtocols, nullptr);
        AddNode(protocols, text("treeview_options_category_sip"), kIconAccount, SipOptions);
        AddNode(protocols, text("treeview_options_category_iax"), kIconAccount, IaxOptions);
        AddNode(protocols, text("treeview_options_category_rtp"), kIconAccount, RtpOptions);
        AddNode(protocols, text("treeview_options_category_stun"), kIconAccount, StunOptions);
    }
    QTreeWidgetItem* audio =
        AddNode(nullptr, text("treeview_options_category_default_audio"), kIconAudio, AudioGeneral);
    AddNode(audio, text("treeview_options_category_default_audio_devices"), kIconAccount,
            AudioDevices);
    AddNode(audio, text("treeview_options_category_default_audio_codecs"), kIconAccount,
            CodecOptions);
    QTreeWidgetItem* general =
        AddNode(nullptr, text("treeview_options_category_general"), kIconGeneral, General);
    AddNode(general, text("treeview_options_category_general_events"), kIconAccount, CallEvents);
    tree_->expandAll();
}

void TTreeViewOptionsF::Prepare() {
    LoadPages();
    RebuildKeepingPage(true);
}

int TTreeViewOptionsF::OpenOptions() {
    Prepare();
    return Execute();
}

TOptionsBaseFrame* TTreeViewOptionsF::PageOf(const QTreeWidgetItem* item) const {
    if (item == nullptr) return nullptr;
    return qobject_cast<TOptionsBaseFrame*>(item->data(0, kPageRole).value<QObject*>());
}

QTreeWidgetItem* TTreeViewOptionsF::NodeOf(const TOptionsBaseFrame* page) const {
    for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
        if (PageOf(*it) == page) return *it;
    }
    return nullptr;
}

void TTreeViewOptionsF::SelectPage(TOptionsBaseFrame* page) {
    if (QTreeWidgetItem* node = NodeOf(page)) {
        if (tree_->currentItem() == node) {
            ShowNode(node);
        } else {
            tree_->setCurrentItem(node);
        }
    }
}

void TTreeViewOptionsF::ShowNode(QTreeWidgetItem* item) {
    TOptionsBaseFrame* page = PageOf(item);
    if (page == nullptr) return;
    if (current_ != nullptr && current_ != page) current_->hide();
    current_ = page;
    page->SetAdvanced(advanced_->isChecked());
    page->show();
    page->ShowPage();
    help_->setText(Text(page->GetHelpKey()));
}

void TTreeViewOptionsF::SetAdvanced(bool on) {
    if (advanced_->isChecked() != on) {
        advanced_->setChecked(on);
        return;
    }
    if (current_ != nullptr) current_->SetAdvanced(on);
    RebuildKeepingPage(false);
}

void TTreeViewOptionsF::RebuildKeepingPage(bool reload) {
    TOptionsBaseFrame* page = current_;
    BuildCategoryTree(reload);
    if (page != nullptr && NodeOf(page) != nullptr) {
        SelectPage(page);
    } else {
        SelectPage(SipAccounts);
    }
}

void TTreeViewOptionsF::NewAccountNode(int tech) {
    QTreeWidgetItem* node = tree_->currentItem();
    TNewAccountF dialog(vars_, this);
    dialog.setWindowTitle(node != nullptr ? node->text(0) : QString());
    if (dialog.Execute() == mrOk) CreateAccount(tech, dialog.Name().trimmed());
    // A new-account node is no page: the tree goes back to the page shown.
    if (PageOf(tree_->currentItem()) == nullptr && current_ != nullptr) SelectPage(current_);
}

void TTreeViewOptionsF::CreateAccount(int tech, const QString& name) {
    if (name.isEmpty()) return;
    TAccountSystem& accounts = *vars_.AccountSystem;
    for (const auto& account : accounts.Accounts()) {
        if (account->Name.compare(name, Qt::CaseInsensitive) == 0) {
            ShowMessage(Text(QStringLiteral("error")),
                        Text(QStringLiteral("account_options_account_exists")), 0);
            return;
        }
    }
    TAccount& account = accounts.AddAccount(
        std::make_unique<TAccount>(name, &vars_.Texts(), &vars_.LogSystem, tech));
    BuildCategoryTree(false);
    TAccountPages& pages = accountPages_[&account];
    pages.General->Changed = true;
    pages.General->AccountChanged = true;
    SelectPage(pages.General);
    emit accounts.AccountsChanged();
}

void TTreeViewOptionsF::DeleteAccount(TAccount* account) {
    const auto found = accountPages_.find(account);
    if (found == accountPages_.end()) return;
    if (AccountInUse(account)) {
        ShowMessage(Text(QStringLiteral("error")),
                    TTextSource::Subst(1, account->Name,
                                       Text(QStringLiteral("account_options_account_in_use"))),
                    0);
        return;
    }
    const QString question = TTextSource::Subst(
        1, account->Name, Text(QStringLiteral("account_options_account_delete")));
    if (ShowMessage(Text(QStringLiteral("notice")), question, 1) != mrYes) return;
    QTreeWidgetItem* node = NodeOf(found->second.General);
    const bool wasShown = current_ == found->second.General || current_ == found->second.Codecs ||
                          current_ == found->second.Stun;
    TOptionsBaseFrame* next = nullptr;
    if (node != nullptr) {
        next = PageOf(tree_->itemAbove(node));
        for (QTreeWidgetItem* below = tree_->itemBelow(node); next == nullptr && below != nullptr;
             below = tree_->itemBelow(below))
            if (below->parent() != node) next = PageOf(below);
    }
    if (vars_.AccountSystem->DeleteAccount(account)) return;
    TAccountPages pages = found->second;
    accountPages_.erase(found);
    if (wasShown) current_ = nullptr;
    for (TOptionsBaseFrame* page :
         std::initializer_list<TOptionsBaseFrame*>{pages.General, pages.Codecs, pages.Stun})
        delete page;
    BuildCategoryTree(false);
    SelectPage(wasShown ? (next != nullptr ? next : SipAccounts) : current_);
    SipAccounts->Load();
    IaxAccounts->Load();
}

template <typename Page>
void TTreeViewOptionsF::DropPage(Page*& page) {
    if (page == nullptr) return;
    if (current_ == page) current_ = nullptr;
    delete page;
    page = nullptr;
}

const TTreeViewOptionsF::TAccountPages* TTreeViewOptionsF::PagesOf(const TAccount* account) const {
    const auto found = accountPages_.find(account);
    return found != accountPages_.end() ? &found->second : nullptr;
}

bool TTreeViewOptionsF::ApplyAccountOptions() {
    TAccountSystem& accounts = *vars_.AccountSystem;
    bool generalChanged = false;
    for (auto& [key, pages] : accountPages_) {
        TAccount& account = *pages.General->Account();
        const bool sipAccount = account.Tech == TAccount::kSip;
        bool codecs = pages.Codecs != nullptr && pages.Codecs->Changed;
        bool stun = pages.Stun != nullptr && pages.Stun->Changed;
        const bool recreate = pages.General->AccountChanged;
        if (recreate || pages.General->Changed || pages.General->ChangeBits != 0) {
            generalChanged = true;
            codecs |= (pages.General->ChangeBits & TOptionsBaseFrame::kCustomCodecsSwitched) != 0;
            stun |= (pages.General->ChangeBits & TOptionsBaseFrame::kStunUsageChanged) != 0;
            pages.General->Save();
            // A list the account no longer has, or a server it no longer uses, takes its
            // page with it.
            if (!account.CustomCodecs()) DropPage(pages.Codecs);
            if (account.UseStun() != TAccount::kOwnStun) DropPage(pages.Stun);
        }
        if (pages.Codecs != nullptr && pages.Codecs->Changed) pages.Codecs->Save();
        if (pages.Stun != nullptr && pages.Stun->Changed) pages.Stun->Save();
        if (recreate) {
            accounts.RecreateEngineUser(account);
            continue;
        }
        if (codecs) accounts.ApplyUserCodecs(account);
        if (stun && sipAccount) accounts.ApplyAccountStun(account);
    }
    return generalChanged;
}

void TTreeViewOptionsF::ApplyOptions() {
    TAccountSystem& accounts = *vars_.AccountSystem;
    if (SipOptions->Changed || IaxOptions->Changed) {
        const uint16_t oldSip = vars_.SipPort;
        const uint16_t oldIax = vars_.IaxPort;
        if (SipOptions->Changed) SipOptions->Save();
        if (IaxOptions->Changed) IaxOptions->Save();
        if (!operations_.RestartCallManager()) {
            // Without a call manager nothing works: back to the ports that did.
            vars_.SipPort = oldSip;
            vars_.IaxPort = oldIax;
            SipOptions->Load();
            IaxOptions->Load();
            operations_.RestartCallManager();
        }
        // The new call manager knows none of the old engine objects.
        accounts.DefaultStunServerId = -1;
        for (const auto& account : accounts.Accounts()) {
            account->UserId = -1;
            account->StunServerId = -1;
        }
        for (TOptionsBaseFrame* page : std::initializer_list<TOptionsBaseFrame*>{
                 RtpOptions, CodecOptions, AudioGeneral, AudioDevices, StunOptions})
            page->Changed = true;
        for (auto& [key, pages] : accountPages_) {
            pages.General->Changed = true;
            pages.General->AccountChanged = true;
        }
        operations_.ApplyLevels();
    }
    if (RtpOptions->Changed) {
        RtpOptions->Save();
        operations_.ApplyRtpSettings();
    }
    if (StunOptions->Changed) {
        StunOptions->Save();
        if (accounts.SetupDefaultStunServer() == TAccountSystem::StunSetup::AddFailed)
            ShowMessage(Text(QStringLiteral("error")), Text(QStringLiteral("error_stun_add")), 0);
    }
    if (CodecOptions->Changed) {
        CodecOptions->Save();
        vars_.CodecSystem->ApplyCodecs(engine_, -1);
    }
    if (AudioDevices->Changed) {
        AudioDevices->Save();
        vars_.AudioSystem->ApplyDevices();
    }
    if (AudioGeneral->Changed) {
        AudioGeneral->Save();
        engine_.SetMicBoost(vars_.AudioSystem->MicBoost ? 1 : 0);
    }
    if (CallEvents->Changed) CallEvents->Save();
    if (General->Changed) {
        General->Save();
        operations_.ApplyStartWithSession();
        operations_.ApplyAlwaysOnTop();
        SetTopmost(vars_.AlwaysOnTop);
    }
    if (ApplyAccountOptions()) RebuildKeepingPage(false);
    SipAccounts->Load();
    IaxAccounts->Load();
    operations_.RefreshAccounts();
    if (!operations_.SaveConfiguration()) {
        ShowMessage(Text(QStringLiteral("error")),
                    Text(QStringLiteral("error_msg_saving_config_file")), 0);
    }
}

QStringList TTreeViewOptionsF::TreeOutline() const {
    QStringList lines;
    for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
        int depth = 0;
        for (const QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent()) ++depth;
        lines << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
    }
    return lines;
}

void TTreeViewOptionsF::done(int result) {
    if (result == mrApply) {
        ApplyOptions();
        return;
    }
    if (result == mrOk) ApplyOptions();
    TSkinnedDialog::done(result);
}

bool TTreeViewOptionsF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (auto* general = qobject_cast<TAccountOptionsFr*>(PageOf(tree_->currentItem()))) {
            DeleteAccount(general->Account());
            return true;
        }
    }
    return TSkinnedDialog::eventFilter(watched, event);
}

void TTreeViewOptionsF::showEvent(QShowEvent* event) {
    TSkinnedDialog::showEvent(event);
    SetTopmost(vars_.AlwaysOnTop);
    if (current_ != nullptr) current_->ShowPage();
}
