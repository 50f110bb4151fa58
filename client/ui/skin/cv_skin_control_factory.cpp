/*
 * Maps skin control type names to a pair of functions: one creates the widget, and one applies a
 * TCvControlValues to it. The map is built once on first use and shared by Knows, Create and
 * Apply. Apply first runs the type's own settings and then the common steps: object name, emptied
 * caption and geometry worked out against the parent. Apply can run again on an existing widget.
 * It must get the type name the widget was created with, because the typed adapter casts without
 * checking.
 */
#include "cv_skin_control_factory.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>
#include <functional>
#include <map>

#include "corvane_group_box.h"
#include "corvane_line.h"
#include "corvane_panel.h"
#include "corvane_track_bar_and_progress_bar.h"
#include "cv_bitmap_button.h"
#include "cv_color.h"
#include "cv_status_bar.h"

namespace {

using Values = TCvControlValues;

// Binds the constructor and the value setter of one control type.
struct Kind {
    std::function<QWidget*()> create;
    std::function<void(QWidget&, const Values&)> apply;
};

Qt::Orientation ToOrientation(Values::Orientation o) {
    return o == Values::Orientation::Vertical ? Qt::Vertical : Qt::Horizontal;
}

// An empty font name or a size of 0 or less keeps the widget's current family or size. fontStyle
// holds a single value, so each call sets one style and clears the other three. With withColor,
// both WindowText and Text take the font colour, which covers labels as well as edit fields.
void ApplyFont(QWidget& w, const Values& v, bool withColor) {
    QFont font = w.font();
    if (!v.fontName.empty()) font.setFamily(QString::fromStdString(v.fontName));
    if (v.fontSize > 0) font.setPointSize(v.fontSize);
    font.setBold(v.fontStyle == Values::FontStyle::Bold);
    font.setItalic(v.fontStyle == Values::FontStyle::Italic);
    font.setUnderline(v.fontStyle == Values::FontStyle::Underline);
    font.setStrikeOut(v.fontStyle == Values::FontStyle::Strikeout);
    w.setFont(font);
    if (withColor) {
        QPalette p = w.palette();
        p.setColor(QPalette::WindowText, TCvColor::FromRef(v.fontColor));
        p.setColor(QPalette::Text, TCvColor::FromRef(v.fontColor));
        w.setPalette(p);
    }
}

void ApplyTransparentBase(TCvTransparentControl& c, const Values& v) {
    c.SetTransparent(v.transparent);
    c.SetColor(TCvColor::FromRef(v.color));
    c.SetGradientBackground(v.gradient);
    c.Gradient().SetColorBegin(TCvColor::FromRef(v.gradientBegin));
    c.Gradient().SetColorEnd(TCvColor::FromRef(v.gradientEnd));
    // The number is cast straight to TGradientStyle; the default 10 is "LinearV" among the skin's
    // names.
    c.Gradient().SetStyle(static_cast<TGradientStyle>(v.gradientStyle));
    // Called last, after the colours and the style have all been set.
    c.GradientChanged();
}

// Any other value, including Left, gives AlignLeft.
Qt::Alignment ToAlignment(Values::Alignment a) {
    switch (a) {
        case Values::Alignment::Right:
            return Qt::AlignRight;
        case Values::Alignment::Center:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
    }
}

// Each call of the returned function constructs a new T with no arguments; the caller owns the
// result.
template <typename T>
std::function<QWidget*()> Make() {
    return [] { return new T; };
}

// Wraps a setter for a concrete type in the common signature. static_cast does not check the type,
// so the widget must have been created by the same entry.
template <typename T>
std::function<void(QWidget&, const Values&)> Typed(void (*apply)(T&, const Values&)) {
    return [apply](QWidget& w, const Values& v) { apply(static_cast<T&>(w), v); };
}

const std::map<QString, Kind>& Kinds() {
    // Initialised once, thread-safely, as a function-local static; the keys are the skin's type
    // names.
    static const std::map<QString, Kind> kinds = {
        {"button",
         {Make<TCvBitmapButton>(), Typed<TCvBitmapButton>([](TCvBitmapButton& b, const Values& v) {
              b.SetPaintMode(v.cropPaint ? pmCrop : pmNormal);
          })}},
        {"panel",
         {Make<TCorvanePanel>(), Typed<TCorvanePanel>([](TCorvanePanel& p, const Values& v) {
              ApplyTransparentBase(p, v);
          })}},
        {"groupbox",
         {Make<TCorvaneGroupBox>(),
          Typed<TCorvaneGroupBox>([](TCorvaneGroupBox& g, const Values& v) {
              ApplyTransparentBase(g, v);
              ApplyFont(g, v, true);
              g.SetFontColor(TCvColor::FromRef(v.fontColor));
          })}},
        {"combobox", {Make<QComboBox>(), Typed<QComboBox>([](QComboBox& c, const Values& v) {
                          // Only DropdownList gives a combo box that cannot be edited; Dropdown
                          // and Simple are both editable.
                          c.setEditable(v.comboStyle != Values::ComboStyle::DropdownList);
                          ApplyFont(c, v, true);
                          QPalette p = c.palette();
                          p.setColor(QPalette::Base, TCvColor::FromRef(v.color));
                          c.setPalette(p);
                      })}},
        {"label", {Make<QLabel>(), Typed<QLabel>([](QLabel& l, const Values& v) {
                       ApplyFont(l, v, true);
                       // A transparent label does not fill its background, so the Window colour
                       // only shows on an opaque label.
                       l.setAutoFillBackground(!v.transparent);
                       QPalette p = l.palette();
                       p.setColor(QPalette::Window, TCvColor::FromRef(v.color));
                       l.setPalette(p);
                       l.setAlignment(ToAlignment(v.alignment) | Qt::AlignVCenter);
                       // auto_size is only stored as a dynamic property; this code does not resize
                       // the label.
                       l.setProperty("auto_size", v.autoSize);
                   })}},
        {"trackbar", {Make<QSlider>(), Typed<QSlider>([](QSlider& s, const Values& v) {
                          s.setOrientation(ToOrientation(v.orientation));
                          s.setRange(v.min, v.max);
                          s.setTickInterval(v.frequency);
                          // Both gives ticks on both sides, TopLeft gives ticks above, and
                          // BottomRight gives ticks below.
                          s.setTickPosition(
                              v.tickMarks == Values::TickMarks::Both      ? QSlider::TicksBothSides
                              : v.tickMarks == Values::TickMarks::TopLeft ? QSlider::TicksAbove
                                                                          : QSlider::TicksBelow);
                      })}},
        {"progressbar",
         {Make<QProgressBar>(), Typed<QProgressBar>([](QProgressBar& p, const Values& v) {
              p.setOrientation(ToOrientation(v.orientation));
              // The range always starts at 0; only max is taken from the values.
              p.setRange(0, v.max);
              p.setTextVisible(false);
              ApplyFont(p, v, false);
          })}},
        {"memo",
         {Make<QPlainTextEdit>(), Typed<QPlainTextEdit>([](QPlainTextEdit& m, const Values& v) {
              m.setReadOnly(v.readOnly);
              // The horizontal scrollbar and line wrapping go together: with Scrollbars::Vertical,
              // the horizontal bar is off and lines wrap at the widget width, while Horizontal or
              // Both turns wrapping off.
              const bool horizontal = v.scrollbars == Values::Scrollbars::Horizontal ||
                                      v.scrollbars == Values::Scrollbars::Both;
              const bool vertical = v.scrollbars == Values::Scrollbars::Vertical ||
                                    v.scrollbars == Values::Scrollbars::Both;
              m.setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded
                                                        : Qt::ScrollBarAlwaysOff);
              m.setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded
                                                    : Qt::ScrollBarAlwaysOff);
              m.setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
              ApplyFont(m, v, true);
              QPalette p = m.palette();
              p.setColor(QPalette::Base, TCvColor::FromRef(v.color));
              m.setPalette(p);
          })}},
        {"statusbar",
         {Make<TCvStatusBar>(), Typed<TCvStatusBar>([](TCvStatusBar& s, const Values& v) {
              ApplyFont(s, v, false);
              s.SetColor(TCvColor::FromRef(v.color));
              s.SetFontColor(TCvColor::FromRef(v.fontColor));
          })}},
        {"track_and_progressbar",
         {Make<TCorvaneTrackBarAndProgressBar>(),
          Typed<TCorvaneTrackBarAndProgressBar>([](TCorvaneTrackBarAndProgressBar& t,
                                                   const Values& v) {
              ApplyTransparentBase(t, v);
              t.SetRange(v.min, v.max);
              t.SetOrientation(ToOrientation(v.orientation));
              t.SetReversePosition(v.reversePosition);
              t.SetFrequency(v.frequency);
              // The tick value is cast by its number, so both enums must list BottomRight,
              // TopLeft, Both in the same order.
              t.SetTickMarks(static_cast<TCorvaneTrackBarAndProgressBar::TickMarks>(v.tickMarks));
              const auto c = [](uint32_t ref) { return TCvColor::FromRef(ref); };
              // The colours are positional. This order, not the order in which the fields are
              // declared, decides which colour goes where: for example, the disabled slide colours
              // come after both enabled slide colours.
              t.SetColors({c(v.tickColor), c(v.tickColorDisabled), c(v.slideBorderColor),
                           c(v.slideFaceColor), c(v.slideBorderColorDisabled),
                           c(v.slideFaceColorDisabled), c(v.thumbBorderColor), c(v.thumbFaceColor),
                           c(v.thumbBorderColorHover), c(v.thumbFaceColorHover),
                           c(v.thumbBorderColorPressed), c(v.thumbFaceColorPressed),
                           c(v.thumbBorderColorDisabled), c(v.thumbFaceColorDisabled),
                           c(v.progressGradientBegin), c(v.progressGradientEnd)});
          })}},
        {"line", {Make<TCorvaneLine>(), Typed<TCorvaneLine>([](TCorvaneLine& l, const Values& v) {
                      l.SetColor(TCvColor::FromRef(v.color));
                      l.SetHighlightColor(TCvColor::FromRef(v.highlightColor));
                      l.SetOrientation(ToOrientation(v.orientation));
                  })}},
    };
    return kinds;
}

// Negative sizes are clamped to 0. Without a parent, the control keeps its own rectangle. For a
// parent of 300x200, Bottom with height 30 gives (0, 170, 300, 30). Left and Right keep the
// control's width and take the parent's full height. Docked controls ignore left, top and their
// siblings.
QRect AlignedGeometry(const QWidget& control, const Values& v) {
    const QRect own(v.left, v.top, std::max(0, v.width), std::max(0, v.height));
    const QWidget* parent = control.parentWidget();
    if (parent == nullptr) return own;
    const QSize room = parent->size();
    switch (v.align) {
        case Values::Align::Top:
            return {0, 0, room.width(), own.height()};
        case Values::Align::Bottom:
            return {0, room.height() - own.height(), room.width(), own.height()};
        case Values::Align::Left:
            return {0, 0, own.width(), room.height()};
        case Values::Align::Right:
            return {room.width() - own.width(), 0, own.width(), room.height()};
        case Values::Align::Client:
            return {QPoint(0, 0), room};
        case Values::Align::None:
            break;
    }
    return own;
}

}  // namespace

bool TCvSkinControlFactory::Knows(const QString& type) {
    return Kinds().count(type) > 0;
}

// An unknown type gives nullptr.
QWidget* TCvSkinControlFactory::Create(const QString& type) {
    const auto it = Kinds().find(type);
    return it == Kinds().end() ? nullptr : it->second.create();
}

void TCvSkinControlFactory::Apply(const QString& type, QWidget& control,
                                  const TCvControlValues& values) {
    const auto it = Kinds().find(type);
    // An unknown type changes nothing, not even the name or the geometry.
    if (it == Kinds().end()) return;
    it->second.apply(control, values);
    // An empty name clears the widget's object name.
    control.setObjectName(QString::fromStdString(values.name));
    // Each apply empties a label's text and a button's caption, so any text must be set after
    // Apply.
    if (auto* label = qobject_cast<QLabel*>(&control)) label->clear();
    if (auto* button = qobject_cast<TCvBitmapButton*>(&control)) button->SetCaption({});
    // Geometry comes last and reads the parent's current size, so docking is only right once the
    // widget has its parent and the parent has its size.
    control.setGeometry(AlignedGeometry(control, values));
}
