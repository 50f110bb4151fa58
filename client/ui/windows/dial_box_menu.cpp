#include "dial_box_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>

#include "call_control.h"
#include "phone_lines.h"
#include "skinned_phone_variables.h"

namespace {

// Longer texts are not numbers someone meant to dial.
constexpr int kMaxDialStringLength = 256;

}  // namespace

TDialBoxMenu::TDialBoxMenu(TSkinnedPhoneVariables& vars, QComboBox& dialBox, TPhoneLines& lines,
                           TCallControl& calls)
    : QObject(&dialBox),
      dialBox_(dialBox),
      lines_(lines),
      calls_(calls),
      menu_(new QMenu(&dialBox)) {
    const auto text = [&vars](const char* key) {
        return vars.Skin().GetText(QString::fromLatin1(key));
    };
    QLineEdit* edit = dialBox_.lineEdit();
    cut_ = menu_->addAction(text("main_menu_cut"), QKeySequence::Cut, edit, &QLineEdit::cut);
    copy_ = menu_->addAction(text("main_menu_copy"), QKeySequence::Copy, edit, &QLineEdit::copy);
    paste_ =
        menu_->addAction(text("main_menu_paste"), QKeySequence::Paste, edit, &QLineEdit::paste);
    delete_ = menu_->addAction(text("main_menu_delete"), edit, &QLineEdit::del);
    selectAll_ = menu_->addAction(text("main_menu_select_all"), QKeySequence::SelectAll, edit,
                                  &QLineEdit::selectAll);
    menu_->addSeparator();
    copyCaller_ = menu_->addAction(text("main_menu_copy_caller"), this, &TDialBoxMenu::CopyCaller);
    pasteAndDial_ = menu_->addAction(text("main_menu_paste_dial"),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), this,
                                     &TDialBoxMenu::PasteAndDial);
    // The edit keys are the line edit's own; the menu only shows them. Paste-and-dial's
    // key works wherever the focus is in the dial box.
    for (QAction* action : menu_->actions()) action->setShortcutContext(Qt::WidgetShortcut);
    auto* pasteAndDialKey = new QAction(pasteAndDial_->text(), &dialBox_);
    pasteAndDialKey->setShortcut(pasteAndDial_->shortcut());
    pasteAndDialKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(pasteAndDialKey, &QAction::triggered, this, &TDialBoxMenu::PasteAndDial);
    dialBox_.addAction(pasteAndDialKey);

    for (QWidget* target : {static_cast<QWidget*>(&dialBox_), static_cast<QWidget*>(edit)}) {
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(target, &QWidget::customContextMenuRequested, this,
                [this, target](const QPoint& at) {
                    Prepare();
                    menu_->popup(target->mapToGlobal(at));
                });
    }
}

void TDialBoxMenu::Prepare() {
    const QLineEdit* edit = dialBox_.lineEdit();
    const bool selected = edit->hasSelectedText();
    const bool clipboardText = !QApplication::clipboard()->text().isEmpty();
    cut_->setEnabled(selected);
    copy_->setEnabled(selected);
    delete_->setEnabled(selected);
    paste_->setEnabled(clipboardText);
    selectAll_->setEnabled(!edit->text().isEmpty());
    copyCaller_->setEnabled(lines_.Current().State() != lsIdle &&
                            !lines_.Current().RemoteNumber.isEmpty());
    pasteAndDial_->setEnabled(!DialStringFrom(QApplication::clipboard()->text()).isEmpty());
}

QString TDialBoxMenu::DialStringFrom(const QString& clipboardText) {
    QString line;
    for (const QString& candidate : clipboardText.split(QLatin1Char('\n'))) {
        line = candidate.trimmed();
        if (!line.isEmpty()) break;
    }
    if (line.size() > kMaxDialStringLength) return {};
    for (const QChar c : line) {
        if (c.category() == QChar::Other_Control) return {};
    }
    static const QRegularExpression telPrefix(QStringLiteral("^tel:"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression phoneNumber(QStringLiteral("^\\+?[0-9*# ().-]+$"));
    static const QRegularExpression separators(QStringLiteral("[ ().-]"));
    QString number = line;
    number.remove(telPrefix);
    if (number.isEmpty()) return {};
    if (phoneNumber.match(number).hasMatch()) return number.remove(separators);
    return line;
}

void TDialBoxMenu::CopyCaller() {
    const TPhoneLine& line = lines_.Current();
    if (line.State() == lsIdle || line.RemoteNumber.isEmpty()) return;
    QApplication::clipboard()->setText(line.RemoteNumber);
}

void TDialBoxMenu::PasteAndDial() {
    const QString number = DialStringFrom(QApplication::clipboard()->text());
    if (number.isEmpty()) return;
    calls_.DialWithAccount(number, nullptr);
}
