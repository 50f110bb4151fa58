#include "port_options_frame.h"

#include <QFormLayout>
#include <QLineEdit>

TPortOptionsFr::TPortOptionsFr(TSkinnedPhoneVariables& vars, uint16_t& port, const char* captionKey,
                               const char* labelKey, const char* helpKey, QWidget* parent)
    : TOptionsBaseFrame(vars, parent), setting_(port), helpKey_(helpKey) {
    port_ = AddNumber(NormalGroup(captionKey), labelKey, 5);
}

void TPortOptionsFr::LoadPage() {
    port_->setText(QString::number(setting_));
}

void TPortOptionsFr::SavePage() {
    setting_ = static_cast<uint16_t>(NumberOr(port_, setting_, 0xFFFF));
}
