#pragma once

#include "skinned_dialog.h"

// The about box: product, engine revision, maker, links and the library notices.
// UI thread only.
class TAboutF : public TSkinnedDialog {
    Q_OBJECT
  public:
    // libraryVersion: the engine's version text; the line is left out while it is empty.
    TAboutF(TSkinnedPhoneVariables& vars, const QString& libraryVersion, QWidget* parent = nullptr);
};
