#pragma once

#include "corvane_form.h"

class TAccount;
class TCorvaneListView;
class TSkinnedPhoneVariables;

// The narrow quick dial list docked beside the main window: one row per address book
// entry marked for quick dial, "last name first name", sorted. A double click dials the
// entry; keys go to the main window's keyboard handling. UI thread only.
class TQuickDialF : public TCorvaneForm {
    Q_OBJECT
  public:
    TQuickDialF(TSkinnedPhoneVariables& vars, QWidget* keyTarget, QWidget* parent = nullptr);

    // Rebuilds the list from the address book.
    void FillQuickDialList();
    // Dials the entry of the row.
    void DialRow(int row);
    TCorvaneListView* List() const { return list_; }

  signals:
    void DialRequested(const QString& number, TAccount* account);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ForwardKey(QKeyEvent* event);

    TSkinnedPhoneVariables& vars_;
    QWidget* keyTarget_;
    TCorvaneListView* list_;
};
