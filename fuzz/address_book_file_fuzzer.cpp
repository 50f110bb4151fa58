// The address book reader over any bytes: it never crashes, and what it read is saved as
// a file that reads back without an error to the same entries.
#include <cstdint>
#include <cstdlib>

#include "address_book_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<TAddress> book;
    TAddressBookFile::Read(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), book);
    const QByteArray saved = TAddressBookFile::Text(book);
    std::vector<TAddress> again;
    if (!TAddressBookFile::Read(saved, again).Error.isEmpty()) std::abort();
    if (again.size() != book.size() || TAddressBookFile::Text(again) != saved) std::abort();
    return 0;
}
