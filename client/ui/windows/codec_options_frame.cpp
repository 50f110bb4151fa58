#include "codec_options_frame.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "codec_system.h"
#include "cv_bitmap_button.h"
#include "skinned_phone_variables.h"

namespace {

constexpr int kUnselectedPriority = 65535;
constexpr QSize kArrowSize(22, 21);

QListWidgetItem* CodecItem(int id) {
    auto* item = new QListWidgetItem(TCodecSystem::PayloadName(id));
    item->setData(Qt::UserRole, id);
    return item;
}

}  // namespace

TCodecOptionsFr::TCodecOptionsFr(TSkinnedPhoneVariables& vars, TCodecSystem& codecs,
                                 TAccount* account, QWidget* parent)
    : TOptionsBaseFrame(vars, parent), codecs_(codecs), account_(account) {
    QFormLayout* form = NormalGroup("codec_options_caption");
    auto* grid = new QGridLayout;
    Available = new QListWidget(form->parentWidget());
    Selected = new QListWidget(form->parentWidget());
    Selected->setDragDropMode(QAbstractItemView::InternalMove);
    RightB = new TCvBitmapButton(form->parentWidget());
    LeftB = new TCvBitmapButton(form->parentWidget());
    for (TCvBitmapButton* arrow : {RightB, LeftB}) arrow->setFixedSize(kArrowSize);
    vars.Skin().ApplySkinButton(*RightB, QStringLiteral("btn_move_right"));
    vars.Skin().ApplySkinButton(*LeftB, QStringLiteral("btn_move_left"));
    auto* arrows = new QVBoxLayout;
    arrows->addStretch(1);
    arrows->addWidget(RightB);
    arrows->addWidget(LeftB);
    arrows->addStretch(1);
    grid->addWidget(new QLabel(Text("codec_options_available"), form->parentWidget()), 0, 0);
    grid->addWidget(new QLabel(Text("codec_options_selected"), form->parentWidget()), 0, 2);
    grid->addWidget(Available, 1, 0);
    grid->addLayout(arrows, 1, 1);
    grid->addWidget(Selected, 1, 2);
    form->addRow(grid);
    connect(RightB, &TCvBitmapButton::Click, this, &TCodecOptionsFr::MoveRight);
    connect(LeftB, &TCvBitmapButton::Click, this, &TCodecOptionsFr::MoveLeft);
    connect(Selected->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        Renumber();
        MarkChanged(false);
    });
}

QList<int> TCodecOptionsFr::Ids(const QListWidget& list) {
    QList<int> ids;
    for (int row = 0; row < list.count(); ++row) ids << list.item(row)->data(Qt::UserRole).toInt();
    return ids;
}

void TCodecOptionsFr::Renumber() {
    for (QListWidget* list : {Available, Selected}) {
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            item->setText(QStringLiteral("%1. %2").arg(row + 1).arg(
                TCodecSystem::PayloadName(item->data(Qt::UserRole).toInt())));
        }
    }
    RightB->setEnabled(Available->count() > 0);
}

void TCodecOptionsFr::MoveRight() {
    const int row = Available->currentRow() >= 0 ? Available->currentRow() : 0;
    if (row >= Available->count()) return;
    Selected->addItem(Available->takeItem(row));
    Renumber();
    MarkChanged(false);
}

void TCodecOptionsFr::MoveLeft() {
    if (Selected->count() <= 1) {
        emit NoticeRequested(Text("notice"),
                             QStringLiteral("There should be at least one codec selected."));
        return;
    }
    const int row = Selected->currentRow() >= 0 ? Selected->currentRow() : 0;
    Available->addItem(Selected->takeItem(row));
    Renumber();
    MarkChanged(false);
}

void TCodecOptionsFr::LoadPage() {
    Available->clear();
    Selected->clear();
    for (const TCodec& codec : codecs_.Codecs())
        (codec.Selected ? Selected : Available)->addItem(CodecItem(codec.Id));
    Renumber();
}

void TCodecOptionsFr::SavePage() {
    int priority = 1;
    for (const int id : Ids(*Selected)) {
        if (TCodec* codec = codecs_.FindCodec(id)) *codec = {id, priority++, true};
    }
    for (const int id : Ids(*Available)) {
        if (TCodec* codec = codecs_.FindCodec(id)) *codec = {id, kUnselectedPriority, false};
    }
    codecs_.SortByPriority();
}
