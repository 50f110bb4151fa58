#pragma once

#include <QObject>

class QAction;
class QComboBox;
class QMenu;
class TCallControl;
class TPhoneLines;
class TSkinnedPhoneVariables;

// The dial box's pop-up menu and its clipboard actions: cut, copy, paste, delete and
// select all on the typed text, the current call's number to the clipboard, and dialling
// the number on the clipboard (also Ctrl+Shift+V in the dial box). UI thread only;
// everything given must outlive the menu.
class TDialBoxMenu : public QObject {
    Q_OBJECT
  public:
    TDialBoxMenu(TSkinnedPhoneVariables& vars, QComboBox& dialBox, TPhoneLines& lines,
                 TCallControl& calls);

    QMenu& Menu() const { return *menu_; }
    // The number in a copied text: its first non-empty line without surrounding blanks;
    // a telephone number ("tel:" prefix, spaces, dashes, dots, brackets) comes out as
    // plain digits. Empty when nothing dialable is there.
    static QString DialStringFrom(const QString& clipboardText);

    // The current line's other party to the clipboard; nothing without one.
    void CopyCaller();
    // Dials the clipboard's number as if typed; nothing when it holds none.
    void PasteAndDial();

  private:
    void Prepare();

    QComboBox& dialBox_;
    TPhoneLines& lines_;
    TCallControl& calls_;
    QMenu* menu_;
    QAction* cut_;
    QAction* copy_;
    QAction* paste_;
    QAction* delete_;
    QAction* selectAll_;
    QAction* copyCaller_;
    QAction* pasteAndDial_;
};
