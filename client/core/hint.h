#pragma once

#include <QString>

// One context hint shown beside the main window.
struct THint {
    QString Name;
    int Left = 0;
    int Top = 0;
    QString Text;  // line breaks stored as CR LF
};
