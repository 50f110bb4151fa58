#pragma once

#include <QList>

#include "corvane_form.h"
#include "cv_dialog_parts.h"

class TCorvanePanel;
class TCvBitmapButton;
class TSkinnedPhoneVariables;

// Common frame of the client's small dialogs: a body panel over bottom button panels,
// skinned from the dialog's skin form, with Enter and Esc mapped to results.
// UI thread only; the shared state must outlive the dialog.
class TSkinnedDialog : public TCorvaneForm {
    Q_OBJECT
  public:
    // The platform's standard dialog results.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int mrYes = 6;
    static constexpr int mrNo = 7;

    TSkinnedDialog(TSkinnedPhoneVariables& vars, const QString& formName,
                   QWidget* parent = nullptr);

    // Shows the dialog modally, topmost exactly when always_on_top is on.
    int Execute();

  protected:
    TCorvanePanel* Body() const { return body_; }
    TCorvanePanel* AddBottomPanel();
    // A button of the skin entry in the panel; clicking it ends the dialog with the result.
    TCvBitmapButton* AddButton(TCorvanePanel* panel, const QString& skinEntry, int result);
    void SetKeyResults(int enterResult, int escResult);
    // Sizes the client area and places the body above the visible bottom panels, whose
    // visible buttons are centred.
    void Arrange(int clientWidth, int bodyHeight);
    void ApplySkin();
    QString Text(const QString& key) const;

    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

    TSkinnedPhoneVariables& vars_;
    QString formName_;

  private:
    TCorvanePanel* body_;
    TCvDialogParts parts_;
    int enterResult_ = mrOk;
    int escResult_ = mrCancel;
};
