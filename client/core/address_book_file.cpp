#include "address_book_file.h"

#include <QFile>
#include <pugixml.hpp>
#include <sstream>

#include "safe_file_writer.h"

namespace {

QString Child(const pugi::xml_node& node, const char* name) {
    return QString::fromUtf8(node.child(name).child_value());
}

void Write(pugi::xml_node& parent, const char* name, const QString& value) {
    parent.append_child(name).text().set(value.toUtf8().constData());
}

}  // namespace

TAddressBookFile::LoadResult TAddressBookFile::Load(const QString& path,
                                                    std::vector<TAddress>& book) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) {
        book.clear();
        return {true, file.errorString()};
    }
    return Read(file.readAll(), book);
}

TAddressBookFile::LoadResult TAddressBookFile::Read(const QByteArray& text,
                                                    std::vector<TAddress>& book) {
    book.clear();
    pugi::xml_document document;
    // A document that breaks off keeps the elements parsed before the break.
    const pugi::xml_parse_result parsed = document.load_buffer(text.constData(), text.size());
    LoadResult result{true, {}};
    if (!parsed) {
        result.Error = QStringLiteral("%1 at byte %2")
                           .arg(QString::fromUtf8(parsed.description()))
                           .arg(parsed.offset);
    }
    for (const pugi::xml_node& element : document.document_element().children()) {
        if (element.type() != pugi::node_element) continue;
        TAddress entry;
        entry.Name = Child(element, "name");
        entry.FirstName = Child(element, "first_name");
        entry.Phone = Child(element, "phone");
        entry.Mailbox = Child(element, "mailbox");
        entry.Department = Child(element, "department");
        entry.Info = Child(element, "info");
        entry.QuickDial = std::string_view(element.child("quick_dial").child_value()) == "1";
        entry.Account = Child(element, "account");
        book.push_back(std::move(entry));
    }
    return result;
}

QByteArray TAddressBookFile::Text(const std::vector<TAddress>& book) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("address_book");
    for (const TAddress& entry : book) {
        pugi::xml_node element = root.append_child("address");
        Write(element, "name", entry.Name);
        Write(element, "first_name", entry.FirstName);
        Write(element, "phone", entry.Phone);
        Write(element, "mailbox", entry.Mailbox);
        Write(element, "department", entry.Department);
        Write(element, "info", entry.Info);
        element.append_child("quick_dial").text().set(entry.QuickDial ? "1" : "0");
        Write(element, "account", entry.Account);
    }
    std::ostringstream out;
    document.save(out, "    ");
    return QByteArray::fromStdString(out.str());
}

bool TAddressBookFile::Save(const QString& path, const std::vector<TAddress>& book,
                            QString* error) {
    return TSafeFileWriter::Write(path, Text(book), error);
}
