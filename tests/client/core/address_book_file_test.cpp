#include "address_book_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(AddressBookFile, ReadsEveryChildOfTheRootWithItsFallbacks) {
    const struct {
        const char* text;
        size_t entries;
        bool error;
        bool quickDial;  // of the first entry
        const char* phone;
    } cases[] = {
        {"<address_book><address><name>Doe</name><first_name>Jo</first_name><phone>200</phone>"
         "<quick_dial>1</quick_dial></address></address_book>",
         1, false, true, "200"},
        // Only "1" turns quick dial on.
        {"<address_book><address><quick_dial>yes</quick_dial><phone>7</phone></address>"
         "</address_book>",
         1, false, false, "7"},
        // Any element name is an entry; one without children has every field empty.
        {"<address_book><contact><phone>9</phone></contact><address/></address_book>", 2, false,
         false, "9"},
        // A file cut short keeps what was read before the cut.
        {"<address_book><address><phone>5</phone></address><address><phone>6", 2, true, false, "5"},
        {"not xml at all", 0, true, false, ""},
        {"", 0, true, false, ""},
    };
    for (const auto& c : cases) {
        std::vector<TAddress> book{TAddress{}};
        const auto result = TAddressBookFile::Read(c.text, book);
        EXPECT_TRUE(result.Found);
        EXPECT_EQ(!result.Error.isEmpty(), c.error) << c.text;
        ASSERT_EQ(book.size(), c.entries) << c.text;
        if (c.entries == 0) continue;
        EXPECT_EQ(book[0].QuickDial, c.quickDial) << c.text;
        EXPECT_EQ(book[0].Phone, c.phone) << c.text;
    }
}

TEST(AddressBookFile, SaveAndLoadRoundTripAndNoFileLeavesTheList) {
    QTemporaryDir dir;
    const QString path = dir.filePath("addressbook.conf");
    std::vector<TAddress> book{{0, "Ann", "Äbel <&>", "200", "mb", "dep", "info", true, "work", 0},
                               {0, "Bo", "", "+44 1", "", "", "", false, "", 0}};
    std::vector<TAddress> untouched{TAddress{}};
    EXPECT_FALSE(TAddressBookFile::Load(path, untouched).Found);
    EXPECT_EQ(untouched.size(), 1U);
    ASSERT_TRUE(TAddressBookFile::Save(path, book));
    std::vector<TAddress> read;
    const auto result = TAddressBookFile::Load(path, read);
    EXPECT_TRUE(result.Found);
    EXPECT_TRUE(result.Error.isEmpty());
    ASSERT_EQ(read.size(), 2U);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read[i].Name, book[i].Name);
        EXPECT_EQ(read[i].FirstName, book[i].FirstName);
        EXPECT_EQ(read[i].Phone, book[i].Phone);
        EXPECT_EQ(read[i].Mailbox, book[i].Mailbox);
        EXPECT_EQ(read[i].Department, book[i].Department);
        EXPECT_EQ(read[i].Info, book[i].Info);
        EXPECT_EQ(read[i].QuickDial, book[i].QuickDial);
        EXPECT_EQ(read[i].Account, book[i].Account);
    }
    // Four spaces a level, a fresh document: nothing else survives.
    EXPECT_TRUE(TAddressBookFile::Text(book).contains("\n        <phone>200</phone>\n"));
}

}  // namespace
