#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

// Where the six line buttons of the main window go, and which skin look each takes,
// for the three layout styles (0 column, 1 "tavero" two columns, 2 "ringova2" row).
class TLineLayout {
  public:
    static constexpr int kLineCount = 6;

    static QPoint Position(int layoutStyle, int index, QPoint origin, QSize size);
    // The skin button entry for the line's look in a state ("normal", "selected", ...).
    static QString LookName(int layoutStyle, int index, const QString& state);
};
