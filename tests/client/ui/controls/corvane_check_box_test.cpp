#include "corvane_check_box.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "../../qt_test_app.h"
#include "corvane_number_edit.h"
#include "corvane_radio_button.h"

namespace {

TEST(CheckBox, MouseSpaceAndAcceleratorToggleAndReport) {
    TestApp();
    TCorvaneCheckBox box;
    box.SetCaption("&Record calls");
    box.show();
    QSignalSpy clicks(&box, &TCorvaneCheckBox::Click);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_TRUE(box.Checked());
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_FALSE(box.Checked());
    box.SetState(TCorvaneCheckBox::cbGrayed);
    QTest::keyClick(&box, Qt::Key_R);
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(clicks.count(), 4);
}

TEST(RadioButton, CheckingOneUnchecksItsGroupOnTheSameParent) {
    TestApp();
    QWidget parent;
    TCorvaneRadioButton a(&parent), b(&parent), other(&parent);
    other.SetGroupIndex(1);
    other.SetChecked(true);
    a.SetChecked(true);
    parent.show();
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_TRUE(b.Checked());
    EXPECT_FALSE(a.Checked());
    EXPECT_TRUE(other.Checked());
    EXPECT_EQ(a.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(b.focusPolicy(), Qt::StrongFocus);
}

TEST(NumberEdit, FiltersKeysAndRejectsNumbersOutOfRange) {
    TestApp();
    TCorvaneNumberEdit edit;
    QTest::keyClicks(&edit, "1a-2");
    EXPECT_EQ(edit.text(), "12");
    edit.SetAllowSign(true);
    edit.clear();
    QTest::keyClicks(&edit, "-7");
    EXPECT_EQ(edit.Number(), -7);
    edit.setText("x");
    EXPECT_EQ(edit.Number(), 0);

    edit.SetRange(1, 600);
    QSignalSpy errors(&edit, &TCorvaneNumberEdit::RangeError);
    edit.setText("30");
    edit.SetNumber(601);
    EXPECT_EQ(edit.text(), "30");
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toString(), "Value must be between 1 and 600 .");
    edit.SetNumber(45);
    EXPECT_EQ(edit.text(), "45");
}

}  // namespace
