// Cipher text of installer passwords as product files keep them: AES-256
// applied to each 16-byte block of the password on its own, the last block
// filled with zero bytes, every cipher byte written as "0x%.2x".
//
// The password is handled as bytes of the machine's ANSI code page, so that
// cipher text written on a Windows machine reads back the same here.
// The 32-byte key belongs to the deployment: the file named by the
// environment variable QVN_PASSWORD_KEY_FILE holds it as 64 hexadecimal
// digits (white space around them allowed).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include <wx/string.h>

namespace quorvane {

// The AES-256 key. Wiped when it goes out of scope; never copied.
class PasswordKey {
public:
    static constexpr size_t SIZE = 32;

    PasswordKey();
    ~PasswordKey();
    PasswordKey(const PasswordKey&) = delete;
    PasswordKey& operator=(const PasswordKey&) = delete;

    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }

private:
    std::array<unsigned char, SIZE> m_bytes;
};

// Name of the environment variable that names the key file.
inline constexpr const char PASSWORD_KEY_FILE_VARIABLE[] = "QVN_PASSWORD_KEY_FILE";

// Reads 64 hexadecimal digits, white space allowed around them, into key.
// false (key left zero) for anything else.
bool ParsePasswordKey(std::string_view text, PasswordKey& key);

// Loads the deployment's key. On failure returns false and puts a message
// for the user into *error; the message never contains key material.
// A file name beginning with "/" is a host path, any other a Windows path
// (relative ones against the current folder).
bool LoadPasswordKey(PasswordKey& key, wxString* error);

// The cipher text of the ANSI bytes of plain; one block (64 characters) at
// least, 64 more for every further started block of 16 bytes.
std::string EncryptPasswordBytes(std::string_view plain, const PasswordKey& key);

// Plain ANSI bytes of cipher text. Only the lower-case x markers count: each
// gives one byte from up to two hexadecimal digits after it (none: 0).
// Only whole blocks of bytes that the markers supply are decrypted, at most
// as many as the text's length allows (length / 4 bytes, at least one
// block); each block contributes its bytes up to its first zero byte.
std::string DecryptPasswordBytes(std::string_view cipherText, const PasswordKey& key);

// The same on wxString texts, with the conversion to and from the ANSI code
// page. The forms without a key load the deployment's key and throw the
// message of LoadPasswordKey (a wxString) when it cannot be had.
wxString EncryptPassword(const wxString& plain, const PasswordKey& key);
wxString DecryptPassword(const wxString& cipherText, const PasswordKey& key);
wxString EncryptPassword(const wxString& plain);
wxString DecryptPassword(const wxString& cipherText);

// True when message is what loading the deployment's key reports right now,
// i.e. the error the forms without a key throw: callers that swallow other
// errors pass this one on to the user.
bool IsPasswordKeyError(const wxString& message);

}  // namespace quorvane
