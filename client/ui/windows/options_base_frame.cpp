#include "options_base_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "cv_bitmap_button.h"
#include "skinned_phone_variables.h"

namespace {
constexpr QSize kBrowseSize(22, 21);
constexpr int kMaxPathLength = 1024;
}  // namespace

TOptionsBaseFrame::TOptionsBaseFrame(TSkinnedPhoneVariables& vars, QWidget* parent)
    : QFrame(parent), vars_(vars) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    hide();
}

void TOptionsBaseFrame::Load() {
    loading_ = true;
    LoadPage();
    loading_ = false;
    Changed = false;
    AccountChanged = false;
    ChangeBits = 0;
}

void TOptionsBaseFrame::Save() {
    SavePage();
    Changed = false;
    AccountChanged = false;
    ChangeBits = 0;
}

void TOptionsBaseFrame::ShowPage() {
    UpdateLayout();
}

void TOptionsBaseFrame::UpdateLayout() {
    if (advancedGroup_ == nullptr || normal_ == nullptr) return;
    advancedGroup_->setVisible(advanced_);
    const int height =
        normal_->sizeHint().height() + (advanced_ ? advancedGroup_->sizeHint().height() : 0);
    setMinimumHeight(height);
}

void TOptionsBaseFrame::SetAdvanced(bool on) {
    advanced_ = on;
    UpdateLayout();
}

QString TOptionsBaseFrame::Text(const char* key) const {
    return vars_.Skin().GetText(QString::fromLatin1(key));
}

QFormLayout* TOptionsBaseFrame::NormalGroup(const char* captionKey) {
    normal_ = new QGroupBox(Text(captionKey), this);
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->insertWidget(0, normal_);
    return new QFormLayout(normal_);
}

QFormLayout* TOptionsBaseFrame::AdvancedGroup(const char* captionKey) {
    advancedGroup_ = new QGroupBox(Text(captionKey), this);
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->insertWidget(1, advancedGroup_);
    advancedGroup_->setVisible(advanced_);
    return new QFormLayout(advancedGroup_);
}

void TOptionsBaseFrame::MarkChanged(bool credential) {
    if (loading_) return;
    if (credential) {
        AccountChanged = true;
    } else {
        Changed = true;
    }
}

QLineEdit* TOptionsBaseFrame::TrackedEdit(QWidget* parent, int maxLength, bool credential) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    connect(edit, &QLineEdit::textChanged, this, [this, credential] { MarkChanged(credential); });
    return edit;
}

QLineEdit* TOptionsBaseFrame::AddEdit(QFormLayout* form, const char* labelKey, int maxLength,
                                      bool credential) {
    QLineEdit* edit = TrackedEdit(form->parentWidget(), maxLength, credential);
    form->addRow(Text(labelKey), edit);
    return edit;
}

QLineEdit* TOptionsBaseFrame::AddPathEdit(QFormLayout* form, const char* labelKey,
                                          TCvBitmapButton** browse) {
    QLineEdit* edit = TrackedEdit(form->parentWidget(), kMaxPathLength, false);
    *browse = new TCvBitmapButton(form->parentWidget());
    (*browse)->setFixedSize(kBrowseSize);
    vars_.Skin().ApplySkinButton(**browse, QStringLiteral("btn_browse"));
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(*browse);
    form->addRow(Text(labelKey), row);
    return edit;
}

QCheckBox* TOptionsBaseFrame::AddCheck(QFormLayout* form, const char* textKey, bool credential) {
    auto* check = new QCheckBox(Text(textKey), form->parentWidget());
    form->addRow(check);
    connect(check, &QCheckBox::toggled, this, [this, credential] { MarkChanged(credential); });
    return check;
}

QComboBox* TOptionsBaseFrame::AddCombo(QFormLayout* form, const char* labelKey) {
    auto* combo = new QComboBox(form->parentWidget());
    form->addRow(Text(labelKey), combo);
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { MarkChanged(false); });
    return combo;
}

QLineEdit* TOptionsBaseFrame::AddNumber(QFormLayout* form, const char* labelKey, int digits) {
    QLineEdit* edit = AddEdit(form, labelKey, digits);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}").arg(digits)), edit));
    return edit;
}

void TOptionsBaseFrame::Advertise(QWidget* control) {
    control->setEnabled(false);
    control->setToolTip(Text("main_hint_advertise_orbe"));
}

int TOptionsBaseFrame::NumberOr(const QLineEdit* field, int previous, int maximum) {
    bool ok = false;
    const int value = field->text().toInt(&ok);
    return ok && value >= 0 && value <= maximum ? value : previous;
}
