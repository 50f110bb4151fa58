#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class TCorvaneForm;
class TSkinnedPhoneVariables;

// The always-on-top setting as a checkable menu entry, and its effect on the main window
// and its companion windows: each stays above other windows exactly while it is on.
// UI thread only; the shared state must outlive this object.
class TAlwaysOnTop : public QObject {
    Q_OBJECT
  public:
    // The entry goes into the menu before the action (at the end when null).
    TAlwaysOnTop(TSkinnedPhoneVariables& vars, QMenu& menu, QAction* before,
                 QObject* parent = nullptr);

    // The window follows the setting from now on.
    void AddWindow(TCorvaneForm& window);
    // Changes the setting and applies it to every window.
    void Set(bool on);
    // Every window topmost exactly when the setting is on, where and as large as it was.
    void Apply();
    QAction& Action() const { return *action_; }

  private:
    TSkinnedPhoneVariables& vars_;
    QAction* action_;
    QList<QPointer<TCorvaneForm>> windows_;
};
