#pragma once

#include "options_base_frame.h"

class TCvBitmapButton;

// What happens around calls: recording (shown, not usable here) and the window and
// dialog that come up for an incoming call.
class TGeneralCallEventsOptionsFr : public TOptionsBaseFrame {
    Q_OBJECT
  public:
    explicit TGeneralCallEventsOptionsFr(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);
    QString GetHelpKey() const override {
        return QStringLiteral("general_options_call_events_help");
    }

    QLineEdit* RecordPath;
    TCvBitmapButton* Browse;
    QCheckBox* RecordCalls;
    QCheckBox* AutomaticPopup;
    QCheckBox* PopupMenu;

  protected:
    void LoadPage() override;
    void SavePage() override;
};
