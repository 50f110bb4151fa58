#include "dtmf_form.h"

#include "cv_bitmap_button.h"
#include "phone_lines.h"
#include "skinned_phone_variables.h"

namespace {

const QString kForm = QStringLiteral("DTMF");

// Skin control and button look of each digit, in digit order.
struct DigitSetup {
    const char* control;
    const char* look;
};
constexpr DigitSetup kDigits[TDTMFF::kDigitCount] = {
    {"SkinDTMF0B", "btn_digit_0"},     {"SkinDTMF1B", "btn_digit_1"},
    {"SkinDTMF2B", "btn_digit_2"},     {"SkinDTMF3B", "btn_digit_3"},
    {"SkinDTMF4B", "btn_digit_4"},     {"SkinDTMF5B", "btn_digit_5"},
    {"SkinDTMF6B", "btn_digit_6"},     {"SkinDTMF7B", "btn_digit_7"},
    {"SkinDTMF8B", "btn_digit_8"},     {"SkinDTMF9B", "btn_digit_9"},
    {"SkinDTMFStarB", "btn_asterisk"}, {"SkinDTMFNumberB", "btn_pound"},
    {"SkinDTMFAB", "btn_letter_a"},    {"SkinDTMFBB", "btn_letter_b"},
    {"SkinDTMFCB", "btn_letter_c"},    {"SkinDTMFDB", "btn_letter_d"},
};

}  // namespace

TDTMFF::TDTMFF(TSkinnedPhoneVariables& vars, TPhoneLines& lines, QWidget* parent)
    : TCorvaneForm(parent, true), lines_(lines) {
    setModal(false);
    // A tool window beside the main window: no task bar entry of its own.
    setWindowFlag(Qt::Tool);
    TCvSkinDataParser& skin = vars.Skin();
    skin.ApplyOwnLook(kForm, *this);
    skin.ApplyFormControls(kForm, this);
    SetFontColor(skin.GetFormColor(kForm, QStringLiteral("font_color")));
    for (int digit = 0; digit < kDigitCount; ++digit) {
        const DigitSetup& setup = kDigits[digit];
        auto* button = skin.FindSkinControl<TCvBitmapButton>(QString::fromLatin1(setup.control));
        buttons_[static_cast<size_t>(digit)] = button;
        QTimer& flash = flashes_[static_cast<size_t>(digit)];
        flash.setSingleShot(true);
        flash.setInterval(kFlashMs);
        if (button == nullptr) continue;
        skin.ApplySkinButton(*button, QString::fromLatin1(setup.look));
        connect(button, &TCvBitmapButton::Click, this,
                [this, digit] { lines_.Current().SendDtmf(digit, true); });
        connect(&flash, &QTimer::timeout, button, [button] { button->SetPressed(false); });
    }
}

TCvBitmapButton* TDTMFF::DigitButton(int digit) const {
    if (digit < 0 || digit >= kDigitCount) return nullptr;
    return buttons_[static_cast<size_t>(digit)];
}

void TDTMFF::FlashDigit(int digit) {
    TCvBitmapButton* button = DigitButton(digit);
    if (button == nullptr) return;
    button->SetPressed(true);
    flashes_[static_cast<size_t>(digit)].start();
}

void TDTMFF::ShowPad() {
    show();
    raise();
}
