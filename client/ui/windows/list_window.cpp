#include "list_window.h"

#include <QKeyEvent>

#include "skinned_phone_variables.h"

TListWindow::TListWindow(TSkinnedPhoneVariables& vars, const QString& formName, QWidget* parent)
    : TSkinnedDialog(vars, formName, parent) {
    setModal(false);
}

void TListWindow::ShowWindow() {
    SetTopmost(vars_.AlwaysOnTop);
    show();
    raise();
    activateWindow();
}

void TListWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (CanDial()) Dial();
            break;
        case Qt::Key_Escape:
            hide();
            break;
        default:
            TCorvaneForm::keyPressEvent(event);
    }
}
