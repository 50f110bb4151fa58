#include "general_options_frame.h"

#include <QCheckBox>
#include <QFormLayout>

#include "skinned_phone_variables.h"

TGeneralOptionsFr::TGeneralOptionsFr(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TOptionsBaseFrame(vars, parent) {
    QFormLayout* form = NormalGroup("general_options_caption");
    StartMinimized = AddCheck(form, "general_options_minimized");
    StartWithSession = AddCheck(form, "general_options_start");
    AlwaysOnTop = AddCheck(form, "appearance_options_general_always");
    CheckForUpdates = AddCheck(form, "general_options_updates");
}

void TGeneralOptionsFr::LoadPage() {
    StartMinimized->setChecked(vars_.StartMinimized);
    StartWithSession->setChecked(vars_.StartWithWindows);
    AlwaysOnTop->setChecked(vars_.AlwaysOnTop);
    CheckForUpdates->setChecked(vars_.CheckForUpdates);
}

void TGeneralOptionsFr::SavePage() {
    vars_.StartMinimized = StartMinimized->isChecked();
    vars_.StartWithWindows = StartWithSession->isChecked();
    vars_.AlwaysOnTop = AlwaysOnTop->isChecked();
    vars_.CheckForUpdates = CheckForUpdates->isChecked();
}
