#include "audio_devices_options_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

#include "corvane_voip_library.h"
#include "skinned_phone_variables.h"

namespace {

constexpr int kInputOnly = 0;
constexpr int kOutputOnly = 1;
constexpr int kBoth = 2;

QString DeviceName(const TCorvaneVoipLibrary& engine, int index) {
    const RingovaAudioDeviceInfo* info = index >= 0 ? engine.GetAudioDeviceInfo(index) : nullptr;
    return info != nullptr && info->name != nullptr ? QString::fromUtf8(info->name) : QString();
}

void Select(QComboBox& list, const QString& name) {
    const int index = list.findText(name);
    if (index >= 0) list.setCurrentIndex(index);
}

}  // namespace

TAudioDevicesOptionsFr::TAudioDevicesOptionsFr(TSkinnedPhoneVariables& vars,
                                               const TCorvaneVoipLibrary& engine, QWidget* parent)
    : TOptionsBaseFrame(vars, parent), engine_(engine) {
    QFormLayout* form = NormalGroup("audio_devices_options_caption");
    Input = AddCombo(form, "audio_devices_options_input");
    Output = AddCombo(form, "audio_devices_options_output");
    Ring = AddCombo(form, "audio_devices_options_ring");
    EchoCancellation = AddCheck(form, "audio_devices_options_echo");
}

void TAudioDevicesOptionsFr::LoadPage() {
    for (QComboBox* list : {Input, Output, Ring}) list->clear();
    const int count = engine_.GetNumberOfAudioDevices();
    for (int i = 0; i < count; ++i) {
        const RingovaAudioDeviceInfo* info = engine_.GetAudioDeviceInfo(i);
        if (info == nullptr || info->name == nullptr) continue;
        const QString name = QString::fromUtf8(info->name);
        const int type = engine_.GetAudioDeviceType(info);
        if (type == kInputOnly || type == kBoth) Input->addItem(name);
        if (type == kOutputOnly || type == kBoth) {
            Output->addItem(name);
            Ring->addItem(name);
        }
    }
    Select(*Input, DeviceName(engine_, engine_.GetCurrentInputDevice()));
    Select(*Output, DeviceName(engine_, engine_.GetCurrentOutputDevice()));
    Select(*Ring, vars_.AudioSystem->RingingDevice);
    EchoCancellation->setChecked(vars_.AudioSystem->UseEchoCancellation);
}

void TAudioDevicesOptionsFr::SavePage() {
    TAudioSystem& audio = *vars_.AudioSystem;
    audio.InputDevice = Input->currentText();
    audio.OutputDevice = Output->currentText();
    audio.RingingDevice = Ring->currentText();
    audio.UseEchoCancellation = EchoCancellation->isChecked();
}
