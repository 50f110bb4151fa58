#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class TGlobalPhoneVariables;
class TRingovaMainF;

// Where the DTMF pad and the quick dial list sit beside the main window, and keeping them
// there while it moves. UI thread only; the window and the shared state must outlive
// the dock.
class TCompanionDock : public QObject {
    Q_OBJECT
  public:
    // Gap between the main window's top and the companions in the compact layouts.
    static constexpr int kTopOffset = 15;

    struct Frames {
        QRect main;     // the main window's frame
        int clientTop;  // the global top of its client area
        QRect screen;   // the screen's available area
        QRect pad;      // each companion's frame; its position is ignored
        QRect quickDial;
        bool padShown;
        bool quickDialShown;
    };
    struct Placement {
        QPoint pad;
        QPoint quickDial;
    };

    // Compact layouts (1, 2): the pad left of the window, the list right of it. Layout 0:
    // the pad on the left unless the screen's edge leaves no room, the list on the right
    // unless it would pass the screen's right edge; both at the client area's top, and
    // when both shown windows share a side, the list below the pad.
    static Placement Place(int layoutStyle, const Frames& frames);

    TCompanionDock(TRingovaMainF& window, const TGlobalPhoneVariables& vars);

    void SetPad(QWidget* pad) { pad_ = pad; }
    void SetQuickDial(QWidget* quickDial) { quickDial_ = quickDial; }
    // Moves the companions that are shown to their places.
    void Dock();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TRingovaMainF& window_;
    const TGlobalPhoneVariables& vars_;
    QPointer<QWidget> pad_;
    QPointer<QWidget> quickDial_;
};
