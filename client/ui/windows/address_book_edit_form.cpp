#include "address_book_edit_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "corvane_panel.h"
#include "cv_bitmap_button.h"

namespace {

constexpr int kClientWidth = 330;
constexpr int kRowHeight = 26;
constexpr int kTop = 10;
constexpr int kLabelWidth = 100;
constexpr int kEditLeft = 115;
constexpr int kEditWidth = 200;

struct FieldSetup {
    const char* label;
    int maxLength;
    bool required;
};
// In the order of TAddressBookEditF::Field.
constexpr FieldSetup kFields[] = {
    {"addressbook_edit_last_name", 50, false},  {"addressbook_edit_first_name", 100, true},
    {"addressbook_edit_phone_ext", 50, true},   {"addressbook_edit_mail_ext", 50, false},
    {"addressbook_edit_department", 50, false}, {"addressbook_edit_info", 50, false}};

}  // namespace

TAddressBookEditF::TAddressBookEditF(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TSkinnedDialog(vars, QStringLiteral("addressbook_edit"), parent) {
    int top = kTop;
    const auto label = [&](const QString& text, QWidget* buddy) {
        auto* caption = new QLabel(text, Body());
        caption->setGeometry(10, top + 3, kLabelWidth, 18);
        caption->setBuddy(buddy);
        buddy->setGeometry(kEditLeft, top, kEditWidth, 22);
        top += kRowHeight;
    };
    for (int i = 0; i < kFieldCount; ++i) {
        edits_[i] = new QLineEdit(Body());
        edits_[i]->setMaxLength(kFields[i].maxLength);
        const QString text = Text(QString::fromLatin1(kFields[i].label));
        label(kFields[i].required ? QStringLiteral("*") + text : text, edits_[i]);
        connect(edits_[i], &QLineEdit::textChanged, this, &TAddressBookEditF::CheckRequired);
    }
    account_ = new QComboBox(Body());
    label(Text(QStringLiteral("addressbook_edit_account")), account_);
    connect(account_, &QComboBox::currentIndexChanged, this, &TAddressBookEditF::CheckRequired);
    quickDial_ = new QCheckBox(Text(QStringLiteral("addressbook_edit_quick_dial")), Body());
    quickDial_->setGeometry(kEditLeft, top, kEditWidth, 20);
    connect(quickDial_, &QCheckBox::toggled, this, &TAddressBookEditF::CheckRequired);
    top += kRowHeight;

    TCorvanePanel* bottom = AddBottomPanel();
    ok_ = AddButton(bottom, QStringLiteral("btn_ok"), mrOk);
    AddButton(bottom, QStringLiteral("btn_cancel"), mrCancel);
    SetKeyResults(mrOk, mrCancel);
    Arrange(kClientWidth, top + kTop);
    ApplySkin();
}

void TAddressBookEditF::Prepare(const TAddress* entry, const QStringList& accountNames) {
    const QSignalBlocker quietAccount(account_);
    const QSignalBlocker quietQuick(quickDial_);
    setWindowTitle(Text(entry == nullptr ? QStringLiteral("addressbook_edit_caption_new")
                                         : QStringLiteral("addressbook_edit_caption_edit")));
    account_->clear();
    account_->addItems(accountNames);
    const TAddress empty;
    const TAddress& shown = entry != nullptr ? *entry : empty;
    const QString values[kFieldCount] = {shown.Name,    shown.FirstName,  shown.Phone,
                                         shown.Mailbox, shown.Department, shown.Info};
    for (int i = 0; i < kFieldCount; ++i) {
        const QSignalBlocker quiet(edits_[i]);
        edits_[i]->setText(values[i]);
    }
    account_->setCurrentIndex(account_->findText(shown.Account));
    quickDial_->setChecked(shown.QuickDial);
    ok_->setEnabled(entry != nullptr);
    edits_[kFirstName]->setFocus();
}

void TAddressBookEditF::Store(TAddress& entry) const {
    entry.Name = edits_[kLastName]->text();
    entry.FirstName = edits_[kFirstName]->text();
    entry.Phone = edits_[kPhone]->text();
    entry.Mailbox = edits_[kMailbox]->text();
    entry.Department = edits_[kDepartment]->text();
    entry.Info = edits_[kInfo]->text();
    entry.Account = account_->currentIndex() >= 0 ? account_->currentText() : QString();
    entry.QuickDial = quickDial_->isChecked();
}

void TAddressBookEditF::CheckRequired() {
    ok_->setEnabled(!edits_[kFirstName]->text().isEmpty() && !edits_[kPhone]->text().isEmpty());
}

void TAddressBookEditF::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !ok_->isEnabled())
        return;
    TSkinnedDialog::keyPressEvent(event);
}
