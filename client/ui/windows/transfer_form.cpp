#include "transfer_form.h"

#include <QLineEdit>

TTransferF::TTransferF(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TLineQuestionDialog(vars, QStringLiteral("transfer"), QStringLiteral("transfer_caption"),
                          QStringLiteral("transfer_number"), parent) {}

int TTransferF::Ask() {
    Edit()->clear();
    Edit()->setFocus();
    return Execute();
}

QString TTransferF::Number() const {
    return Edit()->text().trimmed();
}
