#include "address_book_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "../../qt_test_app.h"
#include "address_book_edit_form.h"
#include "address_book_file.h"
#include "corvane_list_view.h"
#include "cv_bitmap_button.h"
#include "skinned_phone_variables.h"

namespace {

TAddress Person(const char* name, const char* first, const char* phone, const char* account = "") {
    TAddress entry;
    entry.Name = name;
    entry.FirstName = first;
    entry.Phone = phone;
    entry.Account = account;
    return entry;
}

class AddressBookWindow : public ::testing::Test {
  protected:
    QApplication& app = TestApp();
    QTemporaryDir home;
    TSkinnedPhoneVariables vars{home.path()};
    TAddressBookF window{vars};
    QStringList errors;
    void SetUp() override {
        QObject::connect(&window, &TAddressBookF::ErrorMessage,
                         [this](const QString&, const QString& text) { errors << text; });
    }
};

TEST_F(AddressBookWindow, RowsSortByLastNameAndNamelessEntriesComeFirst) {
    for (const TAddress& entry :
         {Person("zeta", "Z", "1"), Person("", "Nameless", "2"), Person("Alpha", "A", "3")}) {
        window.AddEntry(entry);
    }
    const QStringList expected{"", "Alpha", "zeta"};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(window.List()->topLevelItem(row)->text(0), expected[row]);
    EXPECT_EQ(window.List()->topLevelItem(1)->text(TAddressBookF::kQuickDial),
              vars.Texts().GetText("false"));
    // The file follows every change.
    std::vector<TAddress> saved;
    EXPECT_TRUE(TAddressBookFile::Load(window.FilePath(), saved).Found);
    EXPECT_EQ(saved.size(), 3U);
    window.SelectEntry(0);
    EXPECT_TRUE(window.Button("btn_edit")->isEnabled());
    window.DeleteEntry(window.SelectedEntry());
    EXPECT_EQ(vars.AddressBook.size(), 2U);
    EXPECT_FALSE(window.Button("btn_edit")->isEnabled());
    EXPECT_FALSE(window.Button("btn_delete")->isEnabled());
}

TEST_F(AddressBookWindow, TheEditDialogRequiresAFirstNameAndAPhone) {
    TAddressBookEditF& editor = window.EditDialog();
    editor.Prepare(nullptr, {"office", "home"});
    EXPECT_FALSE(editor.OkButton()->isEnabled());
    EXPECT_EQ(editor.AccountBox()->currentIndex(), -1);
    QTest::keyClicks(editor.Edit(TAddressBookEditF::kPhone), "200");
    EXPECT_FALSE(editor.OkButton()->isEnabled());
    QTest::keyClicks(editor.Edit(TAddressBookEditF::kFirstName), "Ann");
    EXPECT_TRUE(editor.OkButton()->isEnabled());
    editor.Edit(TAddressBookEditF::kPhone)->clear();
    EXPECT_FALSE(editor.OkButton()->isEnabled());

    // An empty entry opened for editing starts with OK on; the first change applies the rule.
    const TAddress empty;
    editor.Prepare(&empty, {"office"});
    EXPECT_TRUE(editor.OkButton()->isEnabled());
    QTest::keyClicks(editor.Edit(TAddressBookEditF::kInfo), "x");
    EXPECT_FALSE(editor.OkButton()->isEnabled());
    // A dial account no longer in the list leaves nothing chosen, and is stored as none.
    const TAddress orphan = Person("Doe", "Jo", "7", "deleted");
    editor.Prepare(&orphan, {"office"});
    EXPECT_EQ(editor.AccountBox()->currentIndex(), -1);
    TAddress stored;
    editor.Store(stored);
    EXPECT_EQ(stored.Account, "");
    EXPECT_EQ(stored.Name, "Doe");
}

TEST_F(AddressBookWindow, AnEntryWhoseAccountIsGoneDialsWithTheDefault) {
    window.AddEntry(Person("Doe", "Jo", "7", "deleted"));
    QString number = "none";
    TAccount* account = reinterpret_cast<TAccount*>(1);
    QObject::connect(&window, &TAddressBookF::DialRequested, [&](const QString& n, TAccount* a) {
        number = n;
        account = a;
    });
    window.SelectEntry(0);
    window.Dial();
    EXPECT_EQ(number, "7");
    EXPECT_EQ(account, nullptr);
}

TEST_F(AddressBookWindow, DamagedAndUnwritableFilesAreReported) {
    QFile file(window.FilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<address_book><address><phone>5</phone></address><address><phone>6");
    file.close();
    window.LoadAddressBook();
    EXPECT_EQ(errors, QStringList{vars.Texts().GetText("error_loading_addressbook")});
    EXPECT_EQ(window.List()->topLevelItemCount(), 2);

    errors.clear();
    TSkinnedPhoneVariables nowhere(QStringLiteral("/nonexistent/dir"));
    TAddressBookF lost(nowhere);
    QObject::connect(&lost, &TAddressBookF::ErrorMessage,
                     [this](const QString&, const QString& text) { errors << text; });
    lost.AddEntry(Person("Doe", "Jo", "7"));
    EXPECT_EQ(errors, QStringList{vars.Texts().GetText("error_saving_addressbook_file")});
    EXPECT_EQ(nowhere.AddressBook.size(), 1U) << "the change stays in memory";
}

}  // namespace
