#include "ringova_main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>
#include <QSystemTrayIcon>

#include "corvane_group_box.h"
#include "corvane_panel.h"
#include "corvane_track_bar_and_progress_bar.h"
#include "cv_bitmap_button.h"
#include "cv_status_bar.h"
#include "line_layout.h"
#include "skinned_phone_variables.h"

namespace {

const QString kForm = QStringLiteral("main");
// The dial panel's fixed height when the optional panels are arranged.
constexpr int kDialPanelHeight = 95;
// The status bar's second panel.
constexpr int kStatusSecondPanelWidth = 50;

// The image buttons of the main form with their skin look and hint.
struct ButtonSetup {
    const char* name;
    const char* look;
    const char* hint;
};
constexpr ButtonSetup kButtons[] = {
    {"SkinDialB", "btn_dial", "main_hint_dial_b"},
    {"SkinHangupB", "btn_hangup", "main_hint_hangup_b"},
    {"SkinHoldB", "btn_hold", "main_hint_hold_b"},
    {"SkinTransferB", "btn_forward", "main_hint_transfer_b"},
    {"SkinHistoryB", "btn_history_normal", "main_hint_history_b"},
    {"SkinVoicemailB", "btn_voicemail", "main_hint_voicemail_b"},
    {"SkinAddressB", "btn_addressbook", "main_hint_addressbook_b"},
    {"SkinConferenceB", "btn_conference", "main_hint_conference_b"},
    {"SkinOptionsB", "btn_options", "main_hint_options_b"},
    {"SkinShowDTMFB", "btn_display_dtmf", "main_hint_show_dtmf_b"},
    {"SkinShowQuickDialB", "btn_display_quickdial", "main_hint_show_quickdial_b"},
};

struct MainColors {
    QColor comboButton, border, borderHighlight, controlBackground;
    QColor trackBorder, trackInside;
    QColor meterBegin, meterEnd, meterBorder, meterBackground;
};

// The dial and account boxes keep the platform's look in the skin's colours.
void ColorCombo(QComboBox& combo, const MainColors& c) {
    QPalette p = combo.palette();
    p.setColor(QPalette::Base, c.controlBackground);
    p.setColor(QPalette::Button, c.comboButton);
    p.setColor(QPalette::Dark, c.border);
    combo.setPalette(p);
}

QString TrackBarStyle(const MainColors& c) {
    return QStringLiteral(
               "QSlider::groove { border: 1px solid %1; background: %2; height: 4px; }"
               "QSlider::handle { border: 1px solid %1; background: %2; width: 8px; margin: -5px "
               "0; }")
        .arg(c.trackBorder.name(), c.trackInside.name());
}

QString MeterStyle(const MainColors& c) {
    return QStringLiteral(
               "QProgressBar { border: 1px solid %1; background: %2; }"
               "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
               "stop:0 %3, stop:1 %4); }")
        .arg(c.meterBorder.name(), c.meterBackground.name(), c.meterBegin.name(),
             c.meterEnd.name());
}

}  // namespace

TRingovaMainF::TRingovaMainF(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TCorvaneForm(parent, true),
      vars_(vars),
      trayMenu_(new QMenu(this)),
      tray_(new QSystemTrayIcon(this)),
      optionsAction_(trayMenu_->addAction(QString())),
      forwardingAction_(trayMenu_->addAction(QString())),
      logAction_(trayMenu_->addAction(QString())),
      aboutAction_(trayMenu_->addAction(QString())),
      exitAction_(trayMenu_->addAction(QString())) {
    setWindowTitle(QApplication::applicationDisplayName());
    setWindowIcon(QApplication::windowIcon());
    setModal(false);
    SetUpTray();
}

template <typename T>
T* TRingovaMainF::Find(const QString& name) const {
    return vars_.Skin().FindSkinControl<T>(name);
}

void TRingovaMainF::ApplyMainWindowSkin() {
    TCvSkinDataParser& skin = vars_.Skin();
    QFont windowFont = font();
    windowFont.setPointSize(skin.GetFormInt(kForm, QStringLiteral("font_size"), 8));
    setFont(windowFont);
    SetFontColor(skin.GetFormColor(kForm, QStringLiteral("font_color")));

    skin.ApplyFormControls(kForm, this);
    SetUpNamedControls();

    SetCaptionImages(
        skin.GetImageList(skin.GetFormValue(kForm, QStringLiteral("caption_image_list"))));
    SetCloseButtonImages(
        skin.GetImageList(skin.GetFormValue(kForm, QStringLiteral("close_window_btn_image_list"))));
    TitleGradient().SetStyle(gsLinearV);
    TitleGradient().SetColorBegin(
        skin.GetFormColor(kForm, QStringLiteral("titlebar_gradient_begin")));
    TitleGradient().SetColorEnd(skin.GetFormColor(kForm, QStringLiteral("titlebar_gradient_end")));
    TitleGradientChanged();
    SetFrameColors({skin.GetFormColor(kForm, QStringLiteral("frame_color")),
                    skin.GetFormColor(kForm, QStringLiteral("highlight_color")),
                    skin.GetFormColor(kForm, QStringLiteral("minor_highlight_color")),
                    skin.GetFormColor(kForm, QStringLiteral("shadow_color")),
                    skin.GetFormColor(kForm, QStringLiteral("minor_shadow_color"))});
    skin.ApplyOwnLook(kForm, *this);

    if (auto* status = Find<TCvStatusBar>(QStringLiteral("SkinMainSB"))) {
        status->SetPanels({width() - kStatusSecondPanelWidth, kStatusSecondPanelWidth});
    }
    SetUpAccounts();
    optionsAction_->setText(skin.GetText(QStringLiteral("main_menu_options")));
    forwardingAction_->setText(skin.GetText(QStringLiteral("forwarding_caption")));
    logAction_->setText(skin.GetText(QStringLiteral("main_menu_log")));
    aboutAction_->setText(skin.GetText(QStringLiteral("main_menu_about")));
    exitAction_->setText(skin.GetText(QStringLiteral("main_menu_exit")));
}

void TRingovaMainF::SetUpNamedControls() {
    TCvSkinDataParser& skin = vars_.Skin();
    const auto color = [&](const char* key) {
        return skin.GetFormColor(kForm, QString::fromLatin1(key));
    };
    const MainColors colors{
        color("combo_button_color"),          color("border_color"),
        color("border_highlight_color"),      color("control_background_color"),
        color("track_bar_border_color"),      color("track_bar_inside_color"),
        color("progress_bar_gradient_begin"), color("progress_bar_gradient_end"),
        color("progress_bar_border_color"),   color("progress_bar_background_color")};
    const auto text = [&](const char* key) { return skin.GetText(QString::fromLatin1(key)); };
    const auto setLabel = [&](const char* name, const char* key) {
        if (auto* label = Find<QLabel>(QString::fromLatin1(name))) {
            label->setText(text(key));
            if (label->property("auto_size").toBool()) label->adjustSize();
        }
    };
    const auto setTrayMenu = [&](QWidget* w) {
        if (w == nullptr) return;
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { trayMenu_->popup(w->mapToGlobal(at)); });
    };
    const auto frameGroup = [&](TCorvaneGroupBox* group) {
        if (group == nullptr) return;
        group->SetFrameShadow(colors.border);
        group->SetFrameHighlight(colors.borderHighlight);
    };

    if (auto* close = Find<TCvBitmapButton>(QStringLiteral("SkinCloseB"))) {
        skin.ApplySkinButton(*close, QStringLiteral("btn_close_window"));
        connect(close, &TCvBitmapButton::Click, this, &QWidget::close);
    }
    if (auto* minimize = Find<TCvBitmapButton>(QStringLiteral("SkinMinimizeB"))) {
        skin.ApplySkinButton(*minimize, QStringLiteral("btn_minimize_window"));
        connect(minimize, &TCvBitmapButton::Click, this, &QWidget::showMinimized);
    }
    if (auto* mainPanel = Find<TCorvanePanel>(QStringLiteral("SkinMainP"))) {
        mainPanel->SetGradientBackground(true);
        mainPanel->Gradient().SetColorBegin(color("body_gradient_begin"));
        mainPanel->Gradient().SetColorEnd(color("body_gradient_end"));
        mainPanel->GradientChanged();
    }
    setTrayMenu(Find<QWidget>(QStringLiteral("SkinExtensionP")));
    setLabel("SkinExtensionL", "main_extension_c");
    if (auto* dialBox = Find<QComboBox>(QStringLiteral("SkinExtensionC"))) {
        ColorCombo(*dialBox, colors);
    }
    for (const ButtonSetup& setup : kButtons) {
        if (auto* button = Find<TCvBitmapButton>(QString::fromLatin1(setup.name))) {
            skin.ApplySkinButton(*button, QString::fromLatin1(setup.look));
            button->setToolTip(text(setup.hint));
        }
    }
    setLabel("SkinLinesL", "main_lines_title");
    setLabel("SkinVolumeL", "main_volume_title");
    setTrayMenu(Find<QWidget>(QStringLiteral("SkinVolumeP")));
    frameGroup(Find<TCorvaneGroupBox>(QStringLiteral("SkinInputGB")));
    frameGroup(Find<TCorvaneGroupBox>(QStringLiteral("SkinOutputGB")));
    for (const char* name : {"SkinInputVolumeTB", "SkinOutputVolumeTB"}) {
        if (auto* bar = Find<QSlider>(QString::fromLatin1(name)))
            bar->setStyleSheet(TrackBarStyle(colors));
    }
    if (auto* mute = Find<TCvBitmapButton>(QStringLiteral("SkinInputMuteB"))) {
        skin.ApplySkinButton(*mute, QStringLiteral("btn_microphone_normal"));
        mute->setToolTip(text("main_hint_mute_b"));
    }
    if (auto* mute = Find<TCvBitmapButton>(QStringLiteral("SkinOutputMuteB"))) {
        skin.ApplySkinButton(*mute, QStringLiteral("btn_speaker_normal"));
        mute->setToolTip(text("main_hint_mute_b"));
    }
    for (const char* name : {"SkinInputPB", "SkinOutputPB"}) {
        if (auto* meter = Find<QProgressBar>(QString::fromLatin1(name)))
            meter->setStyleSheet(MeterStyle(colors));
    }
    setLabel("SkinAccountsL", "main_account_gb");
    if (auto* group = Find<TCorvaneGroupBox>(QStringLiteral("SkinAccountGB"))) {
        frameGroup(group);
        group->SetCaption(text("main_account_gb"));
        setTrayMenu(group);
    }
    if (auto* accounts = Find<QComboBox>(QStringLiteral("SkinAccountC"))) {
        ColorCombo(*accounts, colors);
    }
    if (auto* reg = Find<TCvBitmapButton>(QStringLiteral("SkinRegisterB"))) {
        skin.ApplySkinButton(*reg, QStringLiteral("btn_register"));
    }
    if (auto* group = Find<TCorvaneGroupBox>(QStringLiteral("SkinLogGB"))) {
        frameGroup(group);
        group->SetCaption(text("main_log_gb"));
        setTrayMenu(group);
    }
    if (auto* memo = Find<QPlainTextEdit>(QStringLiteral("SkinLogM"))) {
        QPalette p = memo->palette();
        p.setColor(QPalette::Base, colors.controlBackground);
        memo->setPalette(p);
        vars_.LogOutputs.SetDisplay(memo);
    }
    frameGroup(Find<TCorvaneGroupBox>(QStringLiteral("SkinUserStatusGB")));
    if (auto* status = Find<QComboBox>(QStringLiteral("SkinUserStatusC"))) {
        ColorCombo(*status, colors);
    }
    if (auto* statusBar = Find<TCvStatusBar>(QStringLiteral("SkinMainSB"))) {
        statusBar->SetColor(color("status_bar_color"));
        setTrayMenu(statusBar);
        vars_.LogOutputs.SetStatusBar(statusBar);
    }
}

void TRingovaMainF::PlaceLines(QWidget* container, int originX, int originY, int width,
                               int height) {
    if (container == nullptr) container = ClientArea();
    qDeleteAll(lines_);
    lines_.clear();
    TCvSkinDataParser& skin = vars_.Skin();
    const QString caption = skin.GetText(QStringLiteral("main_line_caption_b"));
    for (int i = 0; i < TLineLayout::kLineCount; ++i) {
        auto* button = new TCvBitmapButton(container);
        button->setObjectName(QStringLiteral("SkinLine%1B").arg(i + 1));
        button->setGeometry(
            QRect(TLineLayout::Position(vars_.LayoutStyle, i, {originX, originY}, {width, height}),
                  QSize(width, height)));
        button->SetCaption(TCvSkinDataParser::Subst(1, QString::number(i + 1), caption));
        skin.ApplySkinButton(*button,
                             TLineLayout::LookName(vars_.LayoutStyle, i, QStringLiteral("normal")));
        button->SetPaintMode(pmCrop);
        button->show();
        lines_.append(button);
    }
}

void TRingovaMainF::PlaceLinesFromSkin() {
    TCvSkinDataParser& skin = vars_.Skin();
    QWidget* container = skin.FindSkinControl(
        skin.GetFormValue(kForm, QStringLiteral("lines_container_control")).trimmed());
    PlaceLines(container, skin.GetFormInt(kForm, QStringLiteral("lines_origin_x"), 0),
               skin.GetFormInt(kForm, QStringLiteral("lines_origin_y"), 0),
               skin.GetFormInt(kForm, QStringLiteral("line_width"), 0),
               skin.GetFormInt(kForm, QStringLiteral("line_height"), 0));
}

void TRingovaMainF::ArrangePanels() {
    int sum = 0;
    auto* statusBar = Find<TCvStatusBar>(QStringLiteral("SkinMainSB"));
    if (auto* dial = Find<QWidget>(QStringLiteral("SkinDialP"))) {
        dial->resize(dial->width(), kDialPanelHeight);
        sum = dial->height() + (statusBar != nullptr ? statusBar->height() : 0);
    }
    const std::pair<const char*, bool> panels[] = {{"SkinAccountGB", vars_.AccountDataVisible},
                                                   {"SkinVolumeP", vars_.VolumeControlsVisible},
                                                   {"SkinLogGB", vars_.LogVisible},
                                                   {"SkinUserStatusGB", vars_.UserStatusVisible}};
    for (const auto& [name, visible] : panels) {
        QWidget* panel = Find<QWidget>(QString::fromLatin1(name));
        if (panel == nullptr) continue;
        panel->setVisible(visible);
        if (visible) sum += panel->height();
    }
    if (vars_.Skin().GetFormValue(kForm, QStringLiteral("height")).trimmed().isEmpty()) {
        SetClientSize({ClientSize().width(), sum});
    }
}

void TRingovaMainF::SetOptionsAvailable(bool available) {
    optionsAction_->setEnabled(available);
}

void TRingovaMainF::ShowForwardingState(bool on) {
    forwardingAction_->setChecked(on);
}

void TRingovaMainF::DisableAdvertisedButtons() {
    const QString advert = vars_.Skin().GetText(QStringLiteral("main_hint_advertise_orbe"));
    for (const char* name : {"SkinVoicemailB", "SkinConferenceB"}) {
        if (auto* button = Find<TCvBitmapButton>(QString::fromLatin1(name))) {
            button->setEnabled(false);
            button->setToolTip(button->toolTip() + QStringLiteral(" : ") + advert);
        }
    }
}

void TRingovaMainF::SetUpAccounts() {
    TAccountSystem& accounts = *vars_.AccountSystem;
    if (auto* list = Find<QComboBox>(QStringLiteral("SkinAccountC"))) {
        connect(list, &QComboBox::activated, this, [this, list, &accounts](int index) {
            accounts.SetDefaultAccount(accounts.AccountByName(list->itemData(index).toString()));
        });
    }
    if (auto* reg = Find<TCvBitmapButton>(QStringLiteral("SkinRegisterB"))) {
        connect(reg, &TCvBitmapButton::Click, &accounts, &TAccountSystem::ToggleRegistration);
    }
    connect(&accounts, &TAccountSystem::AccountsChanged, this, &TRingovaMainF::ShowAccounts);
    connect(&vars_.Notifier, &TStateNotifier::HistoryHintChanged, this, [this] {
        if (auto* history = Find<TCvBitmapButton>(QStringLiteral("SkinHistoryB")))
            history->setToolTip(vars_.HistoryHint());
    });
    ShowAccounts();
}

void TRingovaMainF::ShowAccounts() {
    TAccountSystem& accounts = *vars_.AccountSystem;
    if (accounts.DefaultAccount() == nullptr && !accounts.Accounts().empty()) {
        // Showing the list again makes the first account the default; that change comes
        // back here through AccountsChanged.
        accounts.SetDefaultAccount(accounts.Accounts().front().get());
        return;
    }
    const TAccount* chosen = accounts.DefaultAccount();
    if (auto* list = Find<QComboBox>(QStringLiteral("SkinAccountC"))) {
        const QSignalBlocker quiet(list);
        list->clear();
        for (const auto& account : accounts.Accounts()) {
            list->addItem(accounts.DisplayName(*account), account->Name);
            if (account.get() == chosen) list->setCurrentIndex(list->count() - 1);
        }
    }
    if (auto* reg = Find<TCvBitmapButton>(QStringLiteral("SkinRegisterB"))) {
        const bool registered = chosen != nullptr && chosen->Registered;
        vars_.Skin().ApplySkinButton(
            *reg, registered ? QStringLiteral("btn_unregister") : QStringLiteral("btn_register"));
        reg->setEnabled(chosen != nullptr);
    }
}

void TRingovaMainF::SetUpTray() {
    connect(optionsAction_, &QAction::triggered, this, &TRingovaMainF::OptionsRequested);
    forwardingAction_->setCheckable(true);
    connect(forwardingAction_, &QAction::triggered, this, &TRingovaMainF::ForwardingRequested);
    connect(logAction_, &QAction::triggered, this, &TRingovaMainF::ShowLogRequested);
    connect(aboutAction_, &QAction::triggered, this, &TRingovaMainF::AboutRequested);
    connect(exitAction_, &QAction::triggered, this, &TRingovaMainF::ExitRequested);
    // The menu's keys work in the main window as well.
    for (const auto& [action, key] :
         {std::pair{optionsAction_, Qt::Key_O}, std::pair{logAction_, Qt::Key_L},
          std::pair{exitAction_, Qt::Key_X}}) {
        action->setShortcut(QKeySequence(Qt::ALT | key));
        addAction(action);
    }
    tray_->setIcon(QApplication::windowIcon());
    tray_->setToolTip(QApplication::applicationDisplayName());
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    ToggleVisible();
            });
    tray_->show();
}

void TRingovaMainF::ToggleVisible() {
    if (Starting || QApplication::activeModalWidget() != nullptr) return;
    if (isVisible() && !isMinimized()) {
        hide();
        return;
    }
    showNormal();
    raise();
    activateWindow();
}

void TRingovaMainF::closeEvent(QCloseEvent* event) {
    event->ignore();
    // Without a tray to come back from, hiding would strand the user: end instead.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        emit ExitRequested();
    }
}

void TRingovaMainF::keyPressEvent(QKeyEvent* event) {
    // Escape must not close the main window the way it closes dialogs.
    if (event->key() == Qt::Key_Escape) return;
    TCorvaneForm::keyPressEvent(event);
}
