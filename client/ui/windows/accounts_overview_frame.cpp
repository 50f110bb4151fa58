#include "accounts_overview_frame.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>

#include "skinned_phone_variables.h"

namespace {
constexpr int kColumnWidths[] = {120, 70, 100, 130};
constexpr int kMinimumColumnWidth = 20;
}  // namespace

TAccountsOverviewFr::TAccountsOverviewFr(TSkinnedPhoneVariables& vars, int tech, QWidget* parent)
    : TOptionsBaseFrame(vars, parent), tech_(tech) {
    const bool sip = tech == TAccount::kSip;
    QFormLayout* form = NormalGroup(sip ? "treeview_options_category_sip_accounts"
                                        : "treeview_options_category_iax_accounts");
    List = new QTreeWidget(form->parentWidget());
    List->setRootIsDecorated(false);
    List->setHeaderLabels({Text("accounts_overview_name"), Text("accounts_overview_registered"),
                           Text("accounts_overview_username"),
                           Text(sip ? "accounts_overview_domain" : "accounts_overview_host")});
    List->header()->setMinimumSectionSize(kMinimumColumnWidth);
    List->header()->setStretchLastSection(false);
    for (int column = 0; column < 4; ++column) List->setColumnWidth(column, kColumnWidths[column]);
    form->addRow(List);
    connect(List, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (TAccount* account = vars_.AccountSystem->AccountByName(item->text(0)))
            emit AccountPageRequested(account);
    });
    List->installEventFilter(this);
}

void TAccountsOverviewFr::LoadPage() {
    List->clear();
    for (const auto& account : vars_.AccountSystem->Accounts()) {
        if (account->Tech != tech_) continue;
        const QString where = tech_ == TAccount::kSip && !account->Context.isEmpty()
                                  ? account->Context
                                  : account->Host;
        new QTreeWidgetItem(List, {account->Name, Text(account->Registered ? "true" : "false"),
                                   account->UserName, where});
    }
    FitLastColumn();
}

bool TAccountsOverviewFr::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (const QTreeWidgetItem* item = List->currentItem()) {
            if (TAccount* account = vars_.AccountSystem->AccountByName(item->text(0)))
                emit AccountDeleteRequested(account);
        }
        return true;
    }
    return TOptionsBaseFrame::eventFilter(watched, event);
}

void TAccountsOverviewFr::resizeEvent(QResizeEvent* event) {
    TOptionsBaseFrame::resizeEvent(event);
    FitLastColumn();
}

void TAccountsOverviewFr::FitLastColumn() {
    int used = 0;
    for (int column = 0; column < 3; ++column) used += List->columnWidth(column);
    List->setColumnWidth(3, std::max(kColumnWidths[3], List->viewport()->width() - used));
}
