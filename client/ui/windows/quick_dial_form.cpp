#include "quick_dial_form.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

#include "corvane_list_view.h"
#include "skinned_phone_variables.h"

namespace {
const QString kForm = QStringLiteral("quickdial");
constexpr int kInset = 8;
constexpr int kEntryRole = Qt::UserRole;
}  // namespace

TQuickDialF::TQuickDialF(TSkinnedPhoneVariables& vars, QWidget* keyTarget, QWidget* parent)
    : TCorvaneForm(parent, true), vars_(vars), keyTarget_(keyTarget), list_(nullptr) {
    setWindowTitle(vars_.Skin().GetText(QStringLiteral("quick_dial_caption")));
    setModal(false);
    setWindowFlag(Qt::Tool);
    TCvSkinDataParser& skin = vars_.Skin();
    skin.ApplyOwnLook(kForm, *this);
    QFont font = this->font();
    font.setPointSize(skin.GetFormInt(kForm, QStringLiteral("font_size"), font.pointSize()));
    setFont(font);
    SetFontColor(skin.GetFormColor(kForm, QStringLiteral("font_color")));
    SetFrameColors({skin.GetFormColor(kForm, QStringLiteral("first_frame_color")),
                    skin.GetFormColor(kForm, QStringLiteral("second_frame_color")),
                    skin.GetFormColor(kForm, QStringLiteral("third_frame_color")),
                    skin.GetFormColor(kForm, QStringLiteral("fourth_frame_color")),
                    skin.GetFormColor(kForm, QStringLiteral("third_frame_color"))});

    list_ = new TCorvaneListView(ClientArea());
    list_->setObjectName(QStringLiteral("QuickDialLV"));
    list_->setColumnCount(1);
    list_->setHeaderLabels({vars_.Skin().GetText(QStringLiteral("quick_dial_caption"))});
    list_->header()->setStretchLastSection(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->SetSortArrows(skin.SortArrows());
    list_->SetAutoSort(true);
    list_->SetHeaderColors(skin.GetFormColor(kForm, QStringLiteral("quickdial_gradient_end")),
                           skin.GetFormColor(kForm, QStringLiteral("first_frame_color")),
                           skin.GetFormColor(kForm, QStringLiteral("second_frame_color")),
                           skin.GetFormColor(kForm, QStringLiteral("third_frame_color")));
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base,
                     skin.GetFormColor(kForm, QStringLiteral("quickdial_gradient_begin")));
    list_->setPalette(palette);
    list_->installEventFilter(this);
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { DialRow(list_->indexOfTopLevelItem(item)); });
    list_->setGeometry(ClientArea()->rect().adjusted(kInset, kInset, -kInset, -kInset));
}

void TQuickDialF::FillQuickDialList() {
    list_->clear();
    for (size_t i = 0; i < vars_.AddressBook.size(); ++i) {
        const TAddress& entry = vars_.AddressBook[i];
        if (!entry.QuickDial) continue;
        auto* row = new QTreeWidgetItem(QStringList{entry.DisplayName()});
        row->setData(0, kEntryRole, static_cast<int>(i));
        list_->addTopLevelItem(row);
    }
    list_->SortRows();
}

void TQuickDialF::DialRow(int row) {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    if (item == nullptr) return;
    const int index = item->data(0, kEntryRole).toInt();
    if (index < 0 || index >= static_cast<int>(vars_.AddressBook.size())) return;
    const TAddress& entry = vars_.AddressBook[static_cast<size_t>(index)];
    emit DialRequested(entry.Phone, vars_.AccountSystem->AccountByName(entry.Account));
}

void TQuickDialF::ForwardKey(QKeyEvent* event) {
    if (keyTarget_ == nullptr) return;
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                   event->isAutoRepeat());
    QApplication::sendEvent(keyTarget_, &copy);
}

bool TQuickDialF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The list keeps its own navigation; everything else is the phone's.
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                return false;
            default:
                ForwardKey(key);
                return true;
        }
    }
    return TCorvaneForm::eventFilter(watched, event);
}

void TQuickDialF::keyPressEvent(QKeyEvent* event) {
    ForwardKey(event);
}

void TQuickDialF::keyReleaseEvent(QKeyEvent* event) {
    ForwardKey(event);
}

void TQuickDialF::resizeEvent(QResizeEvent* event) {
    TCorvaneForm::resizeEvent(event);
    if (list_ != nullptr)
        list_->setGeometry(ClientArea()->rect().adjusted(kInset, kInset, -kInset, -kInset));
}
