#pragma once

#include <cstdint>

#include "options_base_frame.h"

// A page with one local port: the SIP page or the IAX page. A change restarts the call
// manager when applied.
class TPortOptionsFr : public TOptionsBaseFrame {
    Q_OBJECT
  public:
    // port: the setting edited; the keys give the group caption, the label and the help.
    TPortOptionsFr(TSkinnedPhoneVariables& vars, uint16_t& port, const char* captionKey,
                   const char* labelKey, const char* helpKey, QWidget* parent = nullptr);
    QString GetHelpKey() const override { return QString::fromLatin1(helpKey_); }
    QLineEdit* PortEdit() const { return port_; }

  protected:
    void LoadPage() override;
    void SavePage() override;

  private:
    uint16_t& setting_;
    const char* helpKey_;
    QLineEdit* port_;
};
