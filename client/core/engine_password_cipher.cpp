#include "engine_password_cipher.h"

#include <vector>

#include "corvane_voip_library.h"

namespace {

constexpr int32_t kKeySize256 = 2;

}  // namespace

TEnginePasswordCipher::TEnginePasswordCipher(const TCorvaneVoipLibrary& library, QByteArray key)
    : lib_(library), key_(std::move(key)) {}

std::optional<QString> TEnginePasswordCipher::Encipher(const QString& password) const {
    const QByteArray plain = password.toUtf8();
    if (plain.isEmpty() || key_.size() != 32) return std::nullopt;
    std::vector<char> text(static_cast<size_t>(plain.size()) * 2 + 33);
    if (lib_.AESEncryptDataInCBCMode(reinterpret_cast<const uint8_t*>(plain.constData()),
                                     text.data(), static_cast<int32_t>(plain.size()),
                                     reinterpret_cast<const uint8_t*>(key_.constData()),
                                     kKeySize256) != 0) {
        return std::nullopt;
    }
    return QString::fromLatin1(text.data());
}

std::optional<QString> TEnginePasswordCipher::Decipher(const QString& stored) const {
    const QByteArray text = stored.toLatin1();
    if (text.isEmpty() || key_.size() != 32) return std::nullopt;
    std::vector<uint8_t> plain(static_cast<size_t>(text.size()) + 1, 0);
    if (lib_.AESDecryptDataInCBCMode(
            text.constData(), plain.data(), static_cast<int32_t>(text.size()),
            reinterpret_cast<const uint8_t*>(key_.constData()), kKeySize256) != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(plain.data()));
}
