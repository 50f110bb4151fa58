/*
 * A line edit that filters keystrokes down to a number and converts text and value through the
 * current locale in both directions. The range set by SetRange is checked only in SetNumber, never
 * against typed text.
 */
#include "corvane_number_edit.h"

#include <QKeyEvent>
#include <QLocale>

TCorvaneNumberEdit::TCorvaneNumberEdit(QWidget* parent)
    : QLineEdit(parent), rangeErrorText_(QStringLiteral("Value must be between %1 and %2 .")) {}

void TCorvaneNumberEdit::SetRange(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
}

double TCorvaneNumberEdit::Number() const {
    bool ok = false;
    const double value = QLocale().toDouble(text(), &ok);
    return ok ? value : 0.0;
}

void TCorvaneNumberEdit::SetNumber(double value) {
    // Equal ends, including the default 0..0, turn the range check off. For example, with range
    // 1..10 and value 12, RangeError carries "Value must be between 1 and 10 ." and the text stays
    // as it was.
    if (minimum_ != maximum_ && (value < minimum_ || value > maximum_)) {
        emit RangeError(
            rangeErrorText_.arg(QLocale().toString(minimum_), QLocale().toString(maximum_)));
        return;
    }
    setText(QLocale().toString(value));
}

void TCorvaneNumberEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Navigation and editing keys, keys that produce no text, and Ctrl combinations are passed to
    // the line edit without checking their characters.
    const bool editing = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                         event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                         event->key() == Qt::Key_Home || event->key() == Qt::Key_End ||
                         event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
                         event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                         event->key() == Qt::Key_Escape || text.isEmpty() ||
                         (event->modifiers() & Qt::ControlModifier);
    const QChar c = text.isEmpty() ? QChar() : text.front();
    // Typed text is accepted only if it is one digit, the locale's decimal separator when decimals
    // are allowed, or "-" when the sign is allowed. Its position in the text is not checked.
    const bool allowed = editing || (text.size() == 1 && c.isDigit()) ||
                         (allowDecimal_ && text == QLocale().decimalPoint()) ||
                         (allowSign_ && text == QStringLiteral("-"));
    if (allowed) {
        QLineEdit::keyPressEvent(event);
    } else {
        // Ignoring the event lets it propagate to the parent widget instead of reaching the text.
        event->ignore();
    }
}
