#pragma once

#include "call_history.h"
#include "list_window.h"

class TAccount;
class TCorvaneListView;
class TCvBitmapButton;

// The call history window: every entry of the file and the session, newest first. Dial
// calls the selected entry back: a call's other party, or for a voice-message entry the
// voicemail extension of its account. Clear empties the window and deletes the file.
// Esc and Close hide it. UI thread only.
class THistoryF : public TListWindow {
    Q_OBJECT
  public:
    explicit THistoryF(TSkinnedPhoneVariables& vars, QWidget* parent = nullptr);

    // Reads the history file of the data directory and shows it; damaged lines are logged.
    void LoadHistory();
    // Appends the entry to the file and shows it on top; false (and nothing shown) when
    // the file could not be written.
    bool AddHistoryEntry(const THistoryEntry& entry);
    void Clear();

    QString FilePath() const;
    const TCallHistory& History() const { return history_; }
    TCorvaneListView* List() const { return list_; }
    TCvBitmapButton* DialButton() const { return dial_; }
    // What Dial would call for the row, and through which account (null: the default).
    bool DialTarget(int row, QString& number, TAccount*& account) const;
    void Dial() override;

  signals:
    void DialRequested(const QString& number, TAccount* account);

  protected:
    bool CanDial() const override;

  private:
    void ShowEntry(const THistoryEntry& entry);
    void UpdateDialButton();
    // Rows are newest first; the entries oldest first.
    const THistoryEntry* EntryOfRow(int row) const;

    TCallHistory history_;
    TCorvaneListView* list_;
    TCvBitmapButton* dial_;
};
