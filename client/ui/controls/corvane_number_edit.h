#pragma once

#include <QLineEdit>

// A line edit for numbers: digits and backspace, the decimal separator and the sign only
// when allowed. UI thread only.
class TCorvaneNumberEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TCorvaneNumberEdit(QWidget* parent = nullptr);

    void SetAllowDecimal(bool on) { allowDecimal_ = on; }
    void SetAllowSign(bool on) { allowSign_ = on; }
    void SetRange(double minimum, double maximum);
    // The text as a number, 0 when it does not convert.
    double Number() const;
    // Outside the range (when its ends differ) the text stays and RangeError carries the
    // message; otherwise the text becomes the number.
    void SetNumber(double value);
    // "%1" and "%2" in the text stand for the range's ends.
    void SetRangeErrorText(const QString& text) { rangeErrorText_ = text; }

  signals:
    void RangeError(const QString& message);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool allowDecimal_ = false;
    bool allowSign_ = false;
    double minimum_ = 0;
    double maximum_ = 0;
    QString rangeErrorText_;
};
