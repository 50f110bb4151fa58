#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "cv_control_values.h"

// What the skin parser keeps for each control it created: kind, name, parent, the control
// and the values it was last given.
struct TCvSkinControl {
    QString kind;
    QString name;
    QPointer<QWidget> parent;
    QPointer<QWidget> control;
    TCvControlValues values;
};
