#include "address_book_form.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "address_book_edit_form.h"
#include "address_book_file.h"
#include "cell_hint_filter.h"
#include "corvane_list_view.h"
#include "corvane_panel.h"
#include "cv_bitmap_button.h"
#include "skinned_phone_variables.h"

namespace {
constexpr int kClientWidth = 640;
constexpr int kBodyHeight = 280;
constexpr int kMargin = 6;
constexpr int kEntryRole = Qt::UserRole;
}  // namespace

TAddressBookF::TAddressBookF(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TListWindow(vars, QStringLiteral("addressbook"), parent),
      list_(new TCorvaneListView(Body())) {
    setWindowTitle(Text(QStringLiteral("addressbook_caption")));
    list_->setObjectName(QStringLiteral("AddressBookLV"));
    list_->setHeaderLabels({Text(QStringLiteral("addressbook_edit_last_name")),
                            Text(QStringLiteral("addressbook_edit_first_name")),
                            Text(QStringLiteral("addressbook_edit_phone_ext")),
                            Text(QStringLiteral("addressbook_edit_mail_ext")),
                            Text(QStringLiteral("addressbook_edit_department")),
                            Text(QStringLiteral("addressbook_edit_info")),
                            Text(QStringLiteral("addressbook_edit_account")),
                            Text(QStringLiteral("addressbook_edit_quick_dial"))});
    list_->header()->setStretchLastSection(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->SetSortArrows(vars_.Skin().SortArrows());
    list_->SetLastSortedColumn(kName);
    list_->SetSortOrder(soAscending);
    list_->SetAutoSort(true);
    new TCellHintFilter(*list_);
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(list_);

    TCorvanePanel* bottom = AddBottomPanel();
    const std::pair<const char*, void (TAddressBookF::*)()> buttons[] = {
        {"btn_new", nullptr},
        {"btn_edit", nullptr},
        {"btn_delete", nullptr},
        {"btn_text_dial", &TAddressBookF::Dial},
        {"btn_close", nullptr}};
    for (const auto& [name, action] : buttons) {
        TCvBitmapButton* button = AddButton(bottom, QString::fromLatin1(name), mrOk);
        button->setObjectName(QString::fromLatin1(name));
        disconnect(button, nullptr, this, nullptr);
        if (action != nullptr) connect(button, &TCvBitmapButton::Click, this, action);
    }
    connect(Button("btn_new"), &TCvBitmapButton::Click, this, [this] { OpenEditor(-1); });
    connect(Button("btn_edit"), &TCvBitmapButton::Click, this,
            [this] { OpenEditor(SelectedEntry()); });
    connect(Button("btn_delete"), &TCvBitmapButton::Click, this,
            [this] { DeleteEntry(SelectedEntry()); });
    connect(Button("btn_close"), &TCvBitmapButton::Click, this, &QWidget::hide);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &TAddressBookF::UpdateButtons);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &TAddressBookF::Dial);
    Arrange(kClientWidth, kBodyHeight);
    ApplySkin();
    UpdateButtons();
}

TCvBitmapButton* TAddressBookF::Button(const char* name) const {
    return findChild<TCvBitmapButton*>(QString::fromLatin1(name));
}

QString TAddressBookF::FilePath() const {
    return vars_.AppDir + QString::fromLatin1(TAddressBookFile::kFileName);
}

void TAddressBookF::LoadAddressBook() {
    const TAddressBookFile::LoadResult result =
        TAddressBookFile::Load(FilePath(), vars_.AddressBook);
    if (!result.Error.isEmpty()) {
        vars_.LogSystem.Log(QStringLiteral("%1: %2; %3 entries read")
                                .arg(FilePath(), result.Error)
                                .arg(vars_.AddressBook.size()),
                            0);
        emit ErrorMessage(Text(QStringLiteral("error")),
                          Text(QStringLiteral("error_loading_addressbook")));
    }
    ShowAddressBook();
}

bool TAddressBookF::SaveAddressBook() {
    QString error;
    if (TAddressBookFile::Save(FilePath(), vars_.AddressBook, &error)) return true;
    vars_.LogSystem.Log(QStringLiteral("%1: %2").arg(FilePath(), error), 0);
    emit ErrorMessage(Text(QStringLiteral("error")),
                      Text(QStringLiteral("error_saving_addressbook_file")));
    return false;
}

void TAddressBookF::ShowAddressBook() {
    const int selected = SelectedEntry();
    const QSignalBlocker quiet(list_);
    list_->clear();
    const QString yes = Text(QStringLiteral("true"));
    const QString no = Text(QStringLiteral("false"));
    for (size_t i = 0; i < vars_.AddressBook.size(); ++i) {
        const TAddress& entry = vars_.AddressBook[i];
        auto* row = new QTreeWidgetItem(QStringList{entry.Name, entry.FirstName, entry.Phone,
                                                    entry.Mailbox, entry.Department, entry.Info,
                                                    entry.Account, entry.QuickDial ? yes : no});
        row->setData(0, kEntryRole, static_cast<int>(i));
        list_->addTopLevelItem(row);
    }
    list_->SortRows();
    for (int column = 0; column < list_->columnCount(); ++column)
        list_->resizeColumnToContents(column);
    SelectEntry(selected);
    UpdateButtons();
}

int TAddressBookF::SelectedEntry() const {
    const QList<QTreeWidgetItem*> rows = list_->selectedItems();
    return rows.isEmpty() ? -1 : rows.front()->data(0, kEntryRole).toInt();
}

void TAddressBookF::SelectEntry(int index) {
    list_->clearSelection();
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        if (index >= 0 && item->data(0, kEntryRole).toInt() == index) {
            list_->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

void TAddressBookF::UpdateButtons() {
    const bool selected = SelectedEntry() != -1;
    for (const char* name : {"btn_edit", "btn_delete", "btn_text_dial"})
        Button(name)->setEnabled(selected);
}

QStringList TAddressBookF::AccountNames() const {
    QStringList names;
    for (const auto& account : vars_.AccountSystem->Accounts()) names << account->Name;
    return names;
}

TAddressBookEditF& TAddressBookF::EditDialog() {
    if (editor_ == nullptr) editor_ = new TAddressBookEditF(vars_, this);
    return *editor_;
}

void TAddressBookF::OpenEditor(int index) {
    const bool existing = index >= 0 && index < static_cast<int>(vars_.AddressBook.size());
    TAddressBookEditF& editor = EditDialog();
    editor.Prepare(existing ? &vars_.AddressBook[static_cast<size_t>(index)] : nullptr,
                   AccountNames());
    if (editor.Execute() != mrOk) return;
    TAddress entry = existing ? vars_.AddressBook[static_cast<size_t>(index)] : TAddress{};
    editor.Store(entry);
    if (existing) {
        ReplaceEntry(index, entry);
    } else {
        AddEntry(entry);
    }
}

void TAddressBookF::AddEntry(const TAddress& entry) {
    vars_.AddressBook.push_back(entry);
    ShowAddressBook();
    SelectEntry(static_cast<int>(vars_.AddressBook.size()) - 1);
    Changed();
}

void TAddressBookF::ReplaceEntry(int index, const TAddress& entry) {
    if (index < 0 || index >= static_cast<int>(vars_.AddressBook.size())) return;
    vars_.AddressBook[static_cast<size_t>(index)] = entry;
    ShowAddressBook();
    Changed();
}

void TAddressBookF::DeleteEntry(int index) {
    if (index < 0 || index >= static_cast<int>(vars_.AddressBook.size())) return;
    vars_.AddressBook.erase(vars_.AddressBook.begin() + index);
    list_->clearSelection();
    ShowAddressBook();
    Changed();
}

void TAddressBookF::Changed() {
    SaveAddressBook();
    UpdateButtons();
    emit QuickDialChanged();
}

void TAddressBookF::Dial() {
    const int index = SelectedEntry();
    if (index < 0 || index >= static_cast<int>(vars_.AddressBook.size())) return;
    const TAddress& entry = vars_.AddressBook[static_cast<size_t>(index)];
    // An account deleted since the entry was made leaves the default account to dial.
    emit DialRequested(entry.Phone, vars_.AccountSystem->AccountByName(entry.Account));
}

bool TAddressBookF::CanDial() const {
    return Button("btn_text_dial")->isEnabled();
}
