#include "history_form.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "cell_hint_filter.h"
#include "corvane_list_view.h"
#include "corvane_panel.h"
#include "cv_bitmap_button.h"
#include "skinned_phone_variables.h"

namespace {
constexpr int kColumnWidth = 150;
constexpr int kClientWidth = 4 * kColumnWidth + 16;
constexpr int kBodyHeight = 260;
constexpr int kMargin = 6;
}  // namespace

THistoryF::THistoryF(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TListWindow(vars, QStringLiteral("history"), parent),
      list_(new TCorvaneListView(Body())),
      dial_(nullptr) {
    setWindowTitle(Text(QStringLiteral("history_caption")));
    list_->setObjectName(QStringLiteral("HistoryLV"));
    list_->setColumnCount(TCallHistory::kColumns);
    list_->setHeaderHidden(true);
    for (int column = 0; column < TCallHistory::kColumns; ++column)
        list_->setColumnWidth(column, kColumnWidth);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setToolTip(Text(QStringLiteral("history_entries")));
    new TCellHintFilter(*list_);
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(list_);

    TCorvanePanel* bottom = AddBottomPanel();
    dial_ = AddButton(bottom, QStringLiteral("btn_text_dial"), mrOk);
    TCvBitmapButton* clear = AddButton(bottom, QStringLiteral("btn_clear"), mrOk);
    TCvBitmapButton* close = AddButton(bottom, QStringLiteral("btn_close"), mrCancel);
    for (TCvBitmapButton* button : {dial_, clear, close})
        disconnect(button, nullptr, this, nullptr);
    connect(dial_, &TCvBitmapButton::Click, this, &THistoryF::Dial);
    connect(clear, &TCvBitmapButton::Click, this, &THistoryF::Clear);
    connect(close, &TCvBitmapButton::Click, this, &QWidget::hide);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &THistoryF::UpdateDialButton);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &THistoryF::Dial);
    Arrange(kClientWidth, kBodyHeight);
    ApplySkin();
    UpdateDialButton();
}

QString THistoryF::FilePath() const {
    return vars_.AppDir + QString::fromLatin1(TCallHistory::kFileName);
}

void THistoryF::LoadHistory() {
    const TCallHistory::LoadResult result = history_.Load(FilePath());
    list_->clear();
    for (const THistoryEntry& entry : history_.Entries()) ShowEntry(entry);
    if (result.DamagedLines > 0) {
        vars_.LogSystem.Log(QStringLiteral("%1: %2 damaged line(s) read with fallback values")
                                .arg(FilePath())
                                .arg(result.DamagedLines),
                            0);
    }
    UpdateDialButton();
}

bool THistoryF::AddHistoryEntry(const THistoryEntry& entry) {
    QString error;
    if (!history_.Append(FilePath(), entry, &error)) {
        vars_.LogSystem.Log(QStringLiteral("%1: %2").arg(FilePath(), error), 0);
        return false;
    }
    ShowEntry(entry);
    return true;
}

void THistoryF::ShowEntry(const THistoryEntry& entry) {
    const auto columns = TCallHistory::Columns(entry, vars_.Texts());
    auto* row = new QTreeWidgetItem(QStringList(columns.begin(), columns.end()));
    list_->insertTopLevelItem(0, row);
}

const THistoryEntry* THistoryF::EntryOfRow(int row) const {
    const auto& entries = history_.Entries();
    const int index = static_cast<int>(entries.size()) - 1 - row;
    if (row < 0 || index < 0) return nullptr;
    return &entries[static_cast<size_t>(index)];
}

bool THistoryF::DialTarget(int row, QString& number, TAccount*& account) const {
    const THistoryEntry* entry = EntryOfRow(row);
    if (entry == nullptr) return false;
    account = nullptr;
    if (entry->IsVoiceMessages()) {
        account = vars_.AccountSystem->AccountByName(entry->Party);
        if (account == nullptr || account->VoicemailCheckExtension.isEmpty()) return false;
        number = account->VoicemailCheckExtension;
        return true;
    }
    number = entry->Party;
    return !number.isEmpty();
}

void THistoryF::UpdateDialButton() {
    QString number;
    TAccount* account = nullptr;
    QTreeWidgetItem* row = list_->currentItem();
    dial_->setEnabled(row != nullptr && row->isSelected() &&
                      DialTarget(list_->indexOfTopLevelItem(row), number, account));
}

void THistoryF::Dial() {
    QString number;
    TAccount* account = nullptr;
    QTreeWidgetItem* row = list_->currentItem();
    if (row == nullptr || !DialTarget(list_->indexOfTopLevelItem(row), number, account)) return;
    emit DialRequested(number, account);
}

void THistoryF::Clear() {
    list_->clear();
    if (!history_.Clear(FilePath())) {
        vars_.LogSystem.Log(QStringLiteral("%1 could not be deleted").arg(FilePath()), 0);
    }
    UpdateDialButton();
}

bool THistoryF::CanDial() const {
    return dial_->isEnabled();
}
