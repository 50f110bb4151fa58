#include "hints_file.h"

#include <QFile>
#include <pugixml.hpp>

THintsFile::LoadResult THintsFile::Load(const QString& path, std::vector<THint>& hints) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) return {true, file.errorString()};
    return Read(file.readAll(), hints);
}

THintsFile::LoadResult THintsFile::Read(const QByteArray& text, std::vector<THint>& hints) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.constData(), text.size());
    LoadResult result{true, {}};
    if (!parsed) {
        result.Error = QStringLiteral("%1 at byte %2")
                           .arg(QString::fromUtf8(parsed.description()))
                           .arg(parsed.offset);
    }
    const auto number = [](const pugi::xml_node& hint, const char* name) {
        return QString::fromUtf8(hint.child(name).child_value()).trimmed().toInt();
    };
    for (const pugi::xml_node& element : document.document_element().children()) {
        if (element.type() != pugi::node_element) continue;
        THint hint;
        hint.Name = QString::fromUtf8(element.child("name").child_value());
        hint.Left = number(element, "xpos");
        hint.Top = number(element, "ypos");
        // Line breaks are kept as CR LF whatever the file used.
        hint.Text = QString::fromUtf8(element.child("text").child_value());
        hint.Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        hint.Text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        hints.push_back(std::move(hint));
    }
    return result;
}
