#include "general_call_events_options_frame.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>

#include "cv_bitmap_button.h"
#include "skinned_phone_variables.h"

TGeneralCallEventsOptionsFr::TGeneralCallEventsOptionsFr(TSkinnedPhoneVariables& vars,
                                                         QWidget* parent)
    : TOptionsBaseFrame(vars, parent) {
    QFormLayout* form = NormalGroup("general_call_events_options_caption");
    RecordPath = AddPathEdit(form, "general_options_record_path", &Browse);
    connect(Browse, &TCvBitmapButton::Click, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, QString(), RecordPath->text());
        if (!folder.isEmpty()) RecordPath->setText(folder);
    });
    RecordCalls = AddCheck(form, "general_options_record_calls");
    AutomaticPopup = AddCheck(form, "general_options_auto_popup");
    PopupMenu = AddCheck(form, "general_options_popup_menu");
    for (QWidget* control : {static_cast<QWidget*>(RecordPath), static_cast<QWidget*>(Browse),
                             static_cast<QWidget*>(RecordCalls)})
        Advertise(control);
}

void TGeneralCallEventsOptionsFr::LoadPage() {
    RecordPath->setText(vars_.RecordPath);
    RecordCalls->setChecked(vars_.RecordCalls);
    AutomaticPopup->setChecked(vars_.AutomaticPopup);
    PopupMenu->setChecked(vars_.PopupMenu);
}

void TGeneralCallEventsOptionsFr::SavePage() {
    vars_.RecordPath = RecordPath->text();
    vars_.RecordCalls = RecordCalls->isChecked();
    vars_.AutomaticPopup = AutomaticPopup->isChecked();
    vars_.PopupMenu = PopupMenu->isChecked();
}
