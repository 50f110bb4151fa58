#pragma once

#include <QString>
#include <optional>

// Turns an account password into the text the configuration file stores, and back.
class TPasswordCipher {
  public:
    virtual ~TPasswordCipher() = default;
    // Nothing when the password cannot be enciphered (it is then not stored at all).
    virtual std::optional<QString> Encipher(const QString& password) const = 0;
    // Nothing when the text is not a cipher text of this key.
    virtual std::optional<QString> Decipher(const QString& stored) const = 0;
};
