#pragma once

#include <cstdint>
#include <string>

#include "iax_cipher.h"
#include "iax_ies.h"

namespace Iax {

class RsaKey;

// How an authentication request is answered, by the methods it offers:
// MD5 whenever it is offered with or without plaintext (all three count as
// plaintext-or-MD5), the password for plaintext alone, a signature for RSA
// alone; any other offer has no answer.
enum class AuthReply { kNone, kPassword, kMd5, kRsa };
AuthReply ChooseAuthReply(std::uint16_t methods);

// Lower-case hex MD5 of the challenge followed by the secret.
std::string Md5Response(const std::string& challenge, const std::string& secret);
// The AES key both peers derive: the raw MD5 of challenge and secret.
Cipher::Key EncryptionKey(const std::string& challenge, const std::string& secret);

// Adds the answer element (PASSWORD, MD5 RESULT or RSA RESULT); false when
// the offer has no answer, or RSA is asked without a local key or with one
// whose signature does not fit an element.
bool AddAuthReply(IeWriter& ies, std::uint16_t methods, const std::string& challenge,
                  const std::string& secret, const RsaKey* localKey);
// Checks an answer against what was offered.
bool VerifyAuthReply(const Ies& ies, std::uint16_t methods, const std::string& challenge,
                     const std::string& secret, const RsaKey* peerKey);

}  // namespace Iax
