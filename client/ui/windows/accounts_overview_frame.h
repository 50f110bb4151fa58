#pragma once

#include "options_base_frame.h"

class QTreeWidget;

// The accounts of one technology in a list: name, registered, user name, and the domain
// (SIP) or host (IAX). A double click asks for that account's page. Nothing to save.
class TAccountsOverviewFr : public TOptionsBaseFrame {
    Q_OBJECT
  public:
    // tech: TAccount::kSip or TAccount::kIax.
    TAccountsOverviewFr(TSkinnedPhoneVariables& vars, int tech, QWidget* parent = nullptr);

    QTreeWidget* List;

  protected:
    void LoadPage() override;
    void SavePage() override {}
    void resizeEvent(QResizeEvent* event) override;

  private:
    void FitLastColumn();

    int tech_;
};
