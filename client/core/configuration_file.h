#pragma once

#include <QString>
#include <memory>

namespace pugi {
class xml_node;
}

class TAccount;
class TGlobalPhoneVariables;
class TPasswordCipher;

// Moves every setting that survives a restart, and every account, between the shared
// state and the XML configuration file "ringova2.conf". UI thread only.
class TConfigurationFile {
  public:
    static constexpr const char* kFileName = "ringova2.conf";

    // What loading found.
    struct LoadResult {
        bool Found = false;  // false: no file, defaults untouched
        QString Error;       // why reading stopped early; empty when it read to the end
    };

    // cipher may be null: passwords are then stored nowhere and read as written.
    TConfigurationFile(TGlobalPhoneVariables& vars, const TPasswordCipher* cipher);

    // Reads the file over the defaults. A file that cannot be parsed, or a strict number
    // that does not convert, stops reading there: what was read stays, the rest keeps
    // its default, and the reason is in Error.
    LoadResult Load(const QString& path);
    // Reads the document text the same way (the file's bytes).
    LoadResult LoadText(const QByteArray& text);
    // Writes every setting into a new file that replaces the old one only once it is
    // complete on disk; false leaves the old file as it was.
    bool Save(const QString& path) const;
    // The text Save writes.
    QByteArray SaveText() const;
    // One account from its element; null only for an empty node.
    std::unique_ptr<TAccount> ReadAccountElement(const pugi::xml_node& element) const;

  private:
    TGlobalPhoneVariables& vars_;
    const TPasswordCipher* cipher_;
};
