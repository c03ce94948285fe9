#include "password_cipher.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "simwin/environment.h"
#include "simwin/files.h"
#include "simwin/text.h"

#include "common_constants.h"

namespace quorvane {

namespace {

constexpr size_t BLOCK = 16;
// A key file is 64 digits and a little white space; anything far larger is
// not a key file.
constexpr size_t MAX_KEY_FILE_SIZE = 4096;

// Overwrites a string that held secret bytes before it is released.
void wipe(std::string& s) {
    if (!s.empty()) {
        OPENSSL_cleanse(s.data(), s.size());
    }
    s.clear();
}

struct Wiper {
    std::string& s;
    ~Wiper() { wipe(s); }
};

// One AES-256 context in ECB mode without padding, fed one block at a time:
// the same bytes as the block functions AES_encrypt / AES_decrypt.
class BlockCipher {
public:
    BlockCipher(const PasswordKey& key, bool encrypt) : m_ctx(EVP_CIPHER_CTX_new()), m_encrypt(encrypt) {
        if (m_ctx == nullptr) {
            throw wxString(OUT_OF_MEMORY_MESSAGE);
        }
        int ok = encrypt ? EVP_EncryptInit_ex(m_ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr)
                         : EVP_DecryptInit_ex(m_ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr);
        if (ok != 1 || EVP_CIPHER_CTX_set_padding(m_ctx, 0) != 1) {
            EVP_CIPHER_CTX_free(m_ctx);
            throw wxString(wxS("The password cipher could not be set up."));
        }
    }
    ~BlockCipher() { EVP_CIPHER_CTX_free(m_ctx); }  // also wipes the key schedule
    BlockCipher(const BlockCipher&) = delete;
    BlockCipher& operator=(const BlockCipher&) = delete;

    void run(const unsigned char* in, unsigned char* out) {
        int produced = 0;
        int ok = m_encrypt ? EVP_EncryptUpdate(m_ctx, out, &produced, in, BLOCK)
                           : EVP_DecryptUpdate(m_ctx, out, &produced, in, BLOCK);
        if (ok != 1 || produced != static_cast<int>(BLOCK)) {
            OPENSSL_cleanse(out, BLOCK);
            throw wxString(wxS("The password cipher failed."));
        }
    }

private:
    EVP_CIPHER_CTX* m_ctx;
    bool m_encrypt;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The variable may name the file as the host's shell names it: a path
// from "/" lies on the machine's drive Z:, which is the host's whole tree.
std::string keyFilePath(const std::string& name) {
    if (!name.empty() && name.front() == '/') {
        return "Z:" + name;
    }
    return name;
}

}  // namespace

PasswordKey::PasswordKey() { m_bytes.fill(0); }

PasswordKey::~PasswordKey() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }

bool ParsePasswordKey(std::string_view text, PasswordKey& key) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    if (end - begin != 2 * PasswordKey::SIZE) {
        return false;
    }
    unsigned char* out = key.data();
    for (size_t i = 0; i < PasswordKey::SIZE; ++i) {
        int high = hexValue(text[begin + 2 * i]);
        int low = hexValue(text[begin + 2 * i + 1]);
        if (high < 0 || low < 0) {
            OPENSSL_cleanse(out, PasswordKey::SIZE);
            return false;
        }
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

bool LoadPasswordKey(PasswordKey& key, wxString* error) {
    auto fail = [&](const wxString& message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    const char* name = std::getenv(PASSWORD_KEY_FILE_VARIABLE);
    if (name == nullptr || *name == '\0') {
        return fail(wxString::Format(wxS("No password key: the environment variable %s must name the file that holds "
                                         "the 32-byte key as 64 hexadecimal digits."),
                                     PASSWORD_KEY_FILE_VARIABLE));
    }
    const wxString shownName = wxString::FromUTF8(name);
    const std::string path = keyFilePath(name);
    // Through the shared reader: a pipe in the key file's place would wait
    // for a writer for ever, a device never end.
    std::string content;
    Wiper wiper{content};
    simwin::ReadFailure failure = simwin::ReadFailure::None;
    if (simwin::readFile(path, &content, &failure, MAX_KEY_FILE_SIZE) != simwin::ERROR_SUCCESS) {
        if (failure == simwin::ReadFailure::TooLarge) {
            return fail(wxS("The password key file '") + shownName +
                        wxS("' does not hold a key of 64 hexadecimal digits."));
        }
        const bool fileFault = failure == simwin::ReadFailure::NotAFile;
        return fail(wxS("Cannot read the password key file '") + shownName + wxS("'") +
                    (fileFault ? wxS(" (the file is not a regular file)") : wxString()) + wxS("."));
    }
    const size_t got = content.size();
    if (!ParsePasswordKey(std::string_view(content.data(), got), key)) {
        return fail(wxS("The password key file '") + shownName +
                    wxS("' does not hold a key of 64 hexadecimal digits."));
    }
    return true;
}

std::string EncryptPasswordBytes(std::string_view plain, const PasswordKey& key) {
    BlockCipher cipher(key, true);
    std::string result;
    result.reserve(((plain.size() + BLOCK - 1) / BLOCK + 1) * BLOCK * 4);
    unsigned char block[BLOCK];
    unsigned char out[BLOCK];
    size_t position = 0;
    do {
        // A zero byte ends the copy as it ends a C string; the rest of the
        // block stays zero.
        std::fill(std::begin(block), std::end(block), 0);
        for (size_t i = 0; i < BLOCK && position + i < plain.size() && plain[position + i] != '\0'; ++i) {
            block[i] = static_cast<unsigned char>(plain[position + i]);
        }
        cipher.run(block, out);
        for (unsigned char byte : out) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "0x%.2x", byte);
            result += hex;
        }
        position += BLOCK;
    } while (position < plain.size());
    OPENSSL_cleanse(block, sizeof block);
    return result;
}

std::string DecryptPasswordBytes(std::string_view cipherText, const PasswordKey& key) {
    const size_t byteCount = cipherText.size() / 4;
    // Blocks the text's length allows: those starting below byteCount, and
    // the first one always.
    const size_t blockLimit = std::max<size_t>(1, (byteCount + BLOCK - 1) / BLOCK);
    const size_t capacity = blockLimit * BLOCK;

    std::vector<unsigned char> bytes;
    bytes.reserve(capacity);
    size_t from = 0;
    while (bytes.size() < capacity) {
        const size_t marker = cipherText.find('x', from);
        if (marker == std::string_view::npos) {
            break;
        }
        // Up to two hexadecimal digits after the marker, as "%x" reads them.
        unsigned value = 0;
        for (size_t i = marker + 1; i < marker + 3 && i < cipherText.size(); ++i) {
            const int digit = hexValue(cipherText[i]);
            if (digit < 0) {
                break;
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        bytes.push_back(static_cast<unsigned char>(value));
        // The next search starts at the second character after the marker.
        from = marker + 2;
    }

    BlockCipher cipher(key, false);
    std::string result;
    unsigned char out[BLOCK];
    for (size_t offset = 0; offset + BLOCK <= bytes.size(); offset += BLOCK) {
        cipher.run(bytes.data() + offset, out);
        size_t length = 0;
        while (length < BLOCK && out[length] != 0) ++length;
        result.append(reinterpret_cast<const char*>(out), length);
    }
    OPENSSL_cleanse(out, sizeof out);
    if (!bytes.empty()) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    return result;
}

wxString EncryptPassword(const wxString& plain, const PasswordKey& key) {
    std::string utf8 = plain.utf8_string();
    Wiper wipeUtf8{utf8};
    std::string ansi = simwin::utf8ToAnsi(utf8);
    Wiper wipeAnsi{ansi};
    return wxString::FromAscii(EncryptPasswordBytes(ansi, key).c_str());
}

wxString DecryptPassword(const wxString& cipherText, const PasswordKey& key) {
    const std::string text = cipherText.utf8_string();
    std::string ansi = DecryptPasswordBytes(text, key);
    Wiper wipeAnsi{ansi};
    std::string utf8 = simwin::ansiToUtf8(ansi);
    Wiper wipeUtf8{utf8};
    return wxString::FromUTF8(utf8);
}

namespace {

void loadDeploymentKey(PasswordKey& key) {
    wxString error;
    if (!LoadPasswordKey(key, &error)) {
        throw error;
    }
}

}  // namespace

wxString EncryptPassword(const wxString& plain) {
    PasswordKey key;
    loadDeploymentKey(key);
    return EncryptPassword(plain, key);
}

wxString DecryptPassword(const wxString& cipherText) {
    PasswordKey key;
    loadDeploymentKey(key);
    return DecryptPassword(cipherText, key);
}

bool IsPasswordKeyError(const wxString& message) {
    PasswordKey key;
    wxString error;
    return !LoadPasswordKey(key, &error) && error == message;
}

}  // namespace quorvane
