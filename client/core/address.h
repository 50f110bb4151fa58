#pragma once

#include <QString>

// One address book entry.
struct TAddress {
    int Id = 0;
    QString FirstName;
    QString Name;
    QString Phone;
    QString Mailbox;
    QString Department;
    QString Info;
    bool QuickDial = false;
    QString Account;
    int Tag = 0;

    QString DisplayName() const { return Name + QStringLiteral(" ") + FirstName; }
};
