// An independent reference for the password cipher, built on OpenSSL's
// block functions rather than on the engine's code: the text cut into
// zero-filled 16-byte blocks, each encrypted on its own, every byte written
// as "0x%.2x".
#pragma once

#include <cstdio>
#include <string>

// The block functions are deprecated in OpenSSL 3; here they serve only as
// the reference.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>

namespace quorvane::cipher_test {

inline std::string ReferenceEncrypt(const std::string& plain, const unsigned char* key32) {
    AES_KEY schedule;
    AES_set_encrypt_key(key32, 256, &schedule);
    std::string out;
    size_t pos = 0;
    do {
        unsigned char in[16] = {0};
        unsigned char enc[16];
        for (size_t i = 0; i < 16 && pos + i < plain.size(); ++i) in[i] = static_cast<unsigned char>(plain[pos + i]);
        AES_encrypt(in, enc, &schedule);
        char hex[5];
        for (unsigned char b : enc) {
            std::snprintf(hex, sizeof hex, "0x%.2x", b);
            out += hex;
        }
        pos += 16;
    } while (pos < plain.size());
    return out;
}

}  // namespace quorvane::cipher_test
