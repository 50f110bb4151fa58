#pragma once

#include <QByteArray>

#include "password_cipher.h"

class TCorvaneVoipLibrary;

// AES-256-CBC through the engine's cipher exports, keyed with the installation's
// configuration key. Any thread the library's cipher exports allow (all of them).
class TEnginePasswordCipher : public TPasswordCipher {
  public:
    // key: the 32 bytes of the configuration key.
    TEnginePasswordCipher(const TCorvaneVoipLibrary& library, QByteArray key);

    std::optional<QString> Encipher(const QString& password) const override;
    std::optional<QString> Decipher(const QString& stored) const override;

  private:
    const TCorvaneVoipLibrary& lib_;
    QByteArray key_;
};
