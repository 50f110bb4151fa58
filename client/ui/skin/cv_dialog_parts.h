#pragma once

#include <QList>
#include <QPair>
#include <QString>

class TCorvanePanel;
class TCvBitmapButton;

// The parts of a dialog that the common dialog skinning colours: its body panel, its
// bottom button panels and its buttons with the skin button entry each one takes.
struct TCvDialogParts {
    TCorvanePanel* body = nullptr;
    QList<TCorvanePanel*> bottomPanels;
    QList<QPair<TCvBitmapButton*, QString>> buttons;
};
