#include "rsa_test_key.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace IaxTest {

RsaTestKey MakeRsaKey(unsigned bits) {
    EVP_PKEY* key = EVP_RSA_gen(bits);
    auto write = [key](bool privatePart) {
        BIO* bio = BIO_new(BIO_s_mem());
        if (privatePart) {
            PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        } else {
            PEM_write_bio_PUBKEY(bio, key);
        }
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        std::string pem(data, static_cast<std::size_t>(length));
        BIO_free(bio);
        return pem;
    };
    RsaTestKey pair{write(true), write(false)};
    EVP_PKEY_free(key);
    return pair;
}

}  // namespace IaxTest
