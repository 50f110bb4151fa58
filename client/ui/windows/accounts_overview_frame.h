#pragma once

#include "options_base_frame.h"

class QTreeWidget;

// The accounts of one technology in a list: name, registered, user name, and the domain
// (SIP) or host (IAX). A double click asks for that account's page, the Delete key for the
// account's deletion. Nothing to save.
class TAccountsOverviewFr : public TOptionsBaseFrame {
    Q_OBJECT
  public:
    // tech: TAccount::kSip or TAccount::kIax.
    TAccountsOverviewFr(TSkinnedPhoneVariables& vars, int tech, QWidget* parent = nullptr);

    QTreeWidget* List;

  signals:
    void AccountDeleteRequested(TAccount* account);

  protected:
    void LoadPage() override;
    void SavePage() override {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void FitLastColumn();

    int tech_;
};
