#pragma once

#include <QString>
#include <functional>

class TAccount;
class TConfigurationFile;
class TGlobalPhoneVariables;

// Imports one account from an account file (an account element as its root) into the
// account list, asking before it replaces an account of the same name and whether the
// account becomes the default. UI thread only; everything given must outlive this object.
class TAccountFileImport {
  public:
    // A yes/no question with a title; true for yes. defaultNo: Enter and Esc answer no.
    using Ask = std::function<bool(const QString& title, const QString& text, bool defaultNo)>;

    TAccountFileImport(TGlobalPhoneVariables& vars, const TConfigurationFile& reader, Ask ask,
                       std::function<void()> showMainWindow);

    // False when nothing was imported: no such file, no account in it, or the user kept
    // the existing account. Unreadable files are logged, never shown. askFirst: the user
    // did not open the file, so nothing is added or changed until they agree to the account
    // and server it names.
    bool Import(const QString& path, bool askFirst);

  private:
    QString Text(const char* key) const;
    void OfferDefault(TAccount& account);

    TGlobalPhoneVariables& vars_;
    const TConfigurationFile& reader_;
    Ask ask_;
    std::function<void()> showMainWindow_;
};
