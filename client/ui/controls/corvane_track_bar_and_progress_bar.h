/*
 * Declares a slider that also draws a meter, built on TCvTransparentControl: the thumb's value is
 * kept in trackPosition_ and the meter's in progressPosition_, both measured in the min_..max_
 * range. The orientation decides which widget axis the geometry works along. The private Along,
 * Length and Across helpers let one set of calculations serve both orientations. The public
 * geometry methods convert between positions and pixels on that axis, while the mouse, key and
 * leave handlers, the Change signal and the Colors set complete the control.
 */
#pragma once

#include "cv_transparent_control.h"

// A slider whose band doubles as a level meter: the thumb sets TrackBarPosition, the
// meter shows ProgressBarPosition. UI thread only.
class TCorvaneTrackBarAndProgressBar : public TCvTransparentControl {
    Q_OBJECT
  public:
    // Which side or sides of the slide carry tick marks; the order matches the names list the skin
    // reader uses for "tick_marks", which casts the matched index straight to this enum.
    enum TickMarks { tmBottomRight, tmTopLeft, tmBoth };
    struct Colors {
        QColor tick, disabledTick;
        QColor slideBorder, slideFace, disabledSlideBorder, disabledSlideFace;
        QColor thumbBorder, thumbFace, overThumbBorder, overThumbFace;
        QColor downThumbBorder, downThumbFace, disabledThumbBorder, disabledThumbFace;
        QColor meterBegin, meterEnd;
    };

    explicit TCorvaneTrackBarAndProgressBar(QWidget* parent = nullptr);

    void SetRange(int min, int max);
    // Values outside Min..Max are ignored.
    void SetTrackBarPosition(int position);
    void SetProgressBarPosition(int position);
    void SetOrientation(Qt::Orientation orientation);
    void SetReversePosition(bool on);
    void SetFrequency(int frequency);
    void SetTickMarks(TickMarks marks);
    void SetColors(const Colors& colors);
    const Colors& GetColors() const { return colors_; }

    int Min() const { return min_; }
    int Max() const { return max_; }
    int TrackBarPosition() const { return trackPosition_; }
    int ProgressBarPosition() const { return progressPosition_; }

    // Geometry along the slide axis (x when horizontal, y when vertical).
    int ThumbSize() const;
    int StartPixel() const;  // c
    int EndPixel() const;    // e
    int PositionToPixel(int position) const;
    int PixelToPosition(int pixel) const;

  signals:
    void Change();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    // Each helper reduces a point or the widget size to the slide axis or to the axis across it,
    // e.g. a 200x30 horizontal control has Length() 200 and Across() 30.
    bool Horizontal() const { return orientation_ == Qt::Horizontal; }
    int Along(const QPoint& p) const { return Horizontal() ? p.x() : p.y(); }
    int Length() const { return Horizontal() ? width() : height(); }
    int Across() const { return Horizontal() ? height() : width(); }
    // Turns (along, across) into widget coordinates.
    QRect Oriented(int along, int across, int alongSize, int acrossSize) const;
    QRect BandRect() const;
    QRect ThumbRect() const;
    void MoveTo(int pixel);

    int min_ = 0, max_ = 100;
    int trackPosition_ = 0, progressPosition_ = 0;
    int frequency_ = 10;
    TickMarks tickMarks_ = tmBoth;
    Qt::Orientation orientation_ = Qt::Horizontal;
    bool reverse_ = false;
    bool dragging_ = false;
    bool overThumb_ = false;
    Colors colors_;
};
