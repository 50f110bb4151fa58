#pragma once

#include <QObject>
#include <array>
#include <memory>

#include "phone_lines.h"

class TIncomingCallReactionF;
class TSkinnedPhoneVariables;

// Each line's incoming-call dialog: asked when the line starts ringing, closed when the
// call stops ringing before the user chose. The answer acts on the call the question was
// about, found again by its id, since the dialog is modal and events run meanwhile.
// UI thread only; the lines and the shared state must outlive this object.
class TIncomingCallReactions : public QObject {
    Q_OBJECT
  public:
    TIncomingCallReactions(TSkinnedPhoneVariables& vars, TPhoneLines& lines,
                           QObject* parent = nullptr);
    ~TIncomingCallReactions() override;

    TIncomingCallReactionF& Dialog(int lineIndex) const;

  private:
    void Ask(TPhoneLine& line);

    TPhoneLines& lines_;
    std::array<std::unique_ptr<TIncomingCallReactionF>, TPhoneLines::kCount> dialogs_;
};
