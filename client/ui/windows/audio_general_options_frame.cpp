#include "audio_general_options_frame.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>

#include "cv_bitmap_button.h"
#include "skinned_phone_variables.h"

namespace {

// "Name|pattern|Name|pattern" as Qt's file dialog wants it: "Name (pattern);;...".
QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

}  // namespace

TAudioGeneralOptionsFr::TAudioGeneralOptionsFr(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TOptionsBaseFrame(vars, parent) {
    QFormLayout* form = NormalGroup("audio_general_options_caption");
    RingTone = AddPathEdit(form, "audio_general_options_custom_ringtone_path", &Browse);
    connect(Browse, &TCvBitmapButton::Click, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), RingTone->text(), QtFilter(QString::fromLatin1(kRingToneFilter)));
        if (!file.isEmpty()) RingTone->setText(file);
    });
    MuteOnRinging = AddCheck(form, "audio_general_options_mute");
    RingWhenTalking = AddCheck(form, "audio_general_options_ring_when_talking");
    MicBoost = AddCheck(form, "audio_general_options_boost");
    PcSpeakerRing = AddCheck(form, "audio_general_options_speaker");
    for (QWidget* control :
         {static_cast<QWidget*>(RingTone), static_cast<QWidget*>(Browse),
          static_cast<QWidget*>(MuteOnRinging), static_cast<QWidget*>(RingWhenTalking),
          static_cast<QWidget*>(PcSpeakerRing)})
        Advertise(control);
}

void TAudioGeneralOptionsFr::LoadPage() {
    const TAudioSystem& audio = *vars_.AudioSystem;
    RingTone->setText(audio.RingTonePath);
    MuteOnRinging->setChecked(audio.MuteOnEarlyMedia);
    RingWhenTalking->setChecked(audio.RingWhenTalking);
    MicBoost->setChecked(audio.MicBoost);
    PcSpeakerRing->setChecked(audio.PcSpeakerRing);
}

void TAudioGeneralOptionsFr::SavePage() {
    TAudioSystem& audio = *vars_.AudioSystem;
    audio.RingTonePath = RingTone->text();
    audio.MuteOnEarlyMedia = MuteOnRinging->isChecked();
    audio.RingWhenTalking = RingWhenTalking->isChecked();
    audio.MicBoost = MicBoost->isChecked();
    audio.PcSpeakerRing = PcSpeakerRing->isChecked();
}
