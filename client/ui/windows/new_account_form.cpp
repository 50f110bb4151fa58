#include "new_account_form.h"

#include <QLineEdit>

TNewAccountF::TNewAccountF(TSkinnedPhoneVariables& vars, QWidget* parent)
    : TLineQuestionDialog(vars, QStringLiteral("new_account"),
                          QStringLiteral("new_account_caption"), QStringLiteral("new_account_name"),
                          parent) {}

QString TNewAccountF::Name() const {
    return Edit()->text();
}
