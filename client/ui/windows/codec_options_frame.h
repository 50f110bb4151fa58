#pragma once

#include "options_base_frame.h"

class QListWidget;
class TCodecSystem;

// A codec list split into the selected codecs, in priority order and draggable, and the
// available ones; the arrow buttons move codecs between the two. At least one codec stays
// selected.
class TCodecOptionsFr : public TOptionsBaseFrame {
    Q_OBJECT
  public:
    // codecs: the global list or an account's own; account: that account, or null.
    TCodecOptionsFr(TSkinnedPhoneVariables& vars, TCodecSystem& codecs, TAccount* account,
                    QWidget* parent = nullptr);
    QString GetHelpKey() const override { return QStringLiteral("codec_options_help"); }
    TAccount* Account() const override { return account_; }

    // The codec ids of a list, top to bottom.
    static QList<int> Ids(const QListWidget& list);
    void MoveRight();
    void MoveLeft();

    QListWidget* Available;
    QListWidget* Selected;
    TCvBitmapButton* RightB;
    TCvBitmapButton* LeftB;

  protected:
    void LoadPage() override;
    void SavePage() override;

  private:
    void Renumber();

    TCodecSystem& codecs_;
    TAccount* account_;
};
