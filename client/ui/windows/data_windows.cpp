#include "data_windows.h"

#include <QApplication>
#include <QEvent>

#include "account_file_import.h"
#include "address_book_form.h"
#include "companion_dock.h"
#include "cv_bitmap_button.h"
#include "hints_file.h"
#include "hints_form.h"
#include "history_form.h"
#include "quick_dial_form.h"
#include "ringova_main_form.h"
#include "skinned_phone_variables.h"

namespace {

// The main window's buttons and the names of the hints they explain.
constexpr std::pair<const char*, const char*> kButtonHints[] = {
    {"SkinDialB", "dial button"},          {"SkinHangupB", "hangup button"},
    {"SkinHoldB", "hold button"},          {"SkinTransferB", "transfer button"},
    {"SkinHistoryB", "history button"},    {"SkinAddressB", "addressbook button"},
    {"SkinShowDTMFB", "showdtmf button"},  {"SkinShowQuickDialB", "quickdial button"},
    {"SkinInputMuteB", "mic mute button"}, {"SkinOutputMuteB", "speakers mute button"}};

}  // namespace

TDataWindows::TDataWindows(TRingovaMainF& window, TSkinnedPhoneVariables& vars,
                           TCompanionDock& dock, Dial dial)
    : QObject(&window),
      window_(window),
      vars_(vars),
      dock_(dock),
      dial_(std::move(dial)),
      history_(std::make_unique<THistoryF>(vars)),
      addressBook_(std::make_unique<TAddressBookF>(vars)),
      quickDial_(std::make_unique<TQuickDialF>(vars, &window)) {
    const auto dialFrom = [this](const QString& number, TAccount* account) {
        dial_(number, account);
        window_.show();
        window_.raise();
        window_.activateWindow();
    };
    connect(history_.get(), &THistoryF::DialRequested, this, dialFrom);
    connect(addressBook_.get(), &TAddressBookF::DialRequested, this, dialFrom);
    connect(quickDial_.get(), &TQuickDialF::DialRequested, this, dialFrom);
    connect(addressBook_.get(), &TAddressBookF::QuickDialChanged, quickDial_.get(),
            &TQuickDialF::FillQuickDialList);
    connect(addressBook_.get(), &TAddressBookF::ErrorMessage, this, &TDataWindows::ErrorMessage);
    connect(&vars_.Notifier, &TStateNotifier::HistoryEntryAdded, this,
            &TDataWindows::AddHistoryEntry);
    connect(&vars_.Notifier, &TStateNotifier::ContextHintRequested, this,
            &TDataWindows::ShowContextHint);

    TCvSkinDataParser& skin = vars_.Skin();
    const auto onClick = [&](const char* name, auto action) {
        if (auto* button = skin.FindSkinControl<TCvBitmapButton>(QString::fromLatin1(name)))
            connect(button, &TCvBitmapButton::Click, this, action);
    };
    onClick("SkinHistoryB", [this] { history_->ShowWindow(); });
    onClick("SkinAddressB", [this] { addressBook_->ShowWindow(); });
    onClick("SkinShowQuickDialB", [this] { ToggleQuickDial(); });
    for (const auto& [name, hint] : kButtonHints) {
        if (auto* button = skin.FindSkinControl<TCvBitmapButton>(QString::fromLatin1(name))) {
            button->setProperty("context_hint", QString::fromLatin1(hint));
            button->installEventFilter(this);
        }
    }
    window_.installEventFilter(this);
    dock_.SetQuickDial(quickDial_.get());

    importTimer_.setInterval(kImportPollMs);
    connect(&importTimer_, &QTimer::timeout, this, &TDataWindows::RunPendingImport);
}

TDataWindows::~TDataWindows() = default;

void TDataWindows::Load() {
    history_->LoadHistory();
    addressBook_->LoadAddressBook();
    quickDial_->FillQuickDialList();
}

void TDataWindows::AddHistoryEntry(const THistoryEntry& entry) {
    if (history_->AddHistoryEntry(entry)) return;
    emit ErrorMessage(vars_.Texts().GetText(QStringLiteral("error")),
                      vars_.Texts().GetText(QStringLiteral("error_appending_history_file")));
}

void TDataWindows::SetImporter(std::unique_ptr<TAccountFileImport> importer) {
    importer_ = std::move(importer);
}

void TDataWindows::RequestImport(const QString& path, bool askFirst) {
    pendingImport_ = path;
    pendingImportAsks_ = askFirst;
    importTimer_.start();
}

void TDataWindows::RunPendingImport() {
    if (QApplication::activeModalWidget() != nullptr || importer_ == nullptr) return;
    importTimer_.stop();
    const QString path = std::exchange(pendingImport_, QString());
    if (!path.isEmpty()) importer_->Import(path, pendingImportAsks_);
}

void TDataWindows::ShowContextHint(const QString& name) {
    if (!vars_.ShowHints) return;
    if (hints_ == nullptr) {
        hints_ = std::make_unique<THintsF>(vars_, window_);
        connect(hints_.get(), &THintsF::ErrorMessage, this, &TDataWindows::ErrorMessage);
        hints_->LoadHints(vars_.AppDir + QString::fromLatin1(THintsFile::kFileName));
    }
    hints_->ShowHintByName(name);
}

void TDataWindows::ToggleQuickDial() {
    quickDialShown_ = !quickDialShown_;
    if (!quickDialShown_) {
        quickDial_->hide();
        return;
    }
    quickDial_->SetTopmost(vars_.AlwaysOnTop);
    quickDial_->show();
    dock_.Dock();
    window_.activateWindow();
}

bool TDataWindows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        if (event->type() == QEvent::Hide) {
            quickDial_->hide();
        } else if (event->type() == QEvent::Show && quickDialShown_) {
            quickDial_->show();
            dock_.Dock();
        }
    } else if (event->type() == QEvent::Enter) {
        const QString hint = watched->property("context_hint").toString();
        if (!hint.isEmpty()) ShowContextHint(hint);
    }
    return QObject::eventFilter(watched, event);
}
