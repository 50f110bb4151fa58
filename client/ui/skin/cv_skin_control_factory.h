#pragma once

#include <QString>

#include "cv_control_values.h"

class QWidget;

// Maps the skin's control types to the widgets they create and sets each kind's
// properties from the control values. UI thread only.
class TCvSkinControlFactory {
  public:
    static bool Knows(const QString& type);
    // A new, parentless control of the type, or null for an unknown type.
    static QWidget* Create(const QString& type);
    // Sets the kind's properties, then name, empty caption, position, size and alignment.
    static void Apply(const QString& type, QWidget& control, const TCvControlValues& values);
};
