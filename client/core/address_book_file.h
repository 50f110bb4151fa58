#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "address.h"

// The address book file: root "address_book", one "address" element an entry with the
// children name, first_name, phone, mailbox, department, info, quick_dial ("1" or "0")
// and account. UI thread only.
class TAddressBookFile {
  public:
    static constexpr const char* kFileName = "addressbook.conf";

    struct LoadResult {
        bool Found = false;  // false: no file, the list untouched
        QString Error;       // why reading stopped early; the entries before it stay
    };

    // Replaces the list with the file's entries.
    static LoadResult Load(const QString& path, std::vector<TAddress>& book);
    static LoadResult Read(const QByteArray& text, std::vector<TAddress>& book);
    static QByteArray Text(const std::vector<TAddress>& book);
    // A new document each time; the old file stays until the new one is complete.
    static bool Save(const QString& path, const std::vector<TAddress>& book,
                     QString* error = nullptr);
};
