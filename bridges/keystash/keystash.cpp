// Keystash: registry values under HKEY_LOCAL_MACHINE for the Java class
// qdx.util.Keystash, read with the ANSI registry calls.
//
// Java texts (UTF-16) reach the registry in the machine's ANSI code page,
// and come back from it the same way, as a Windows program converting with
// WideCharToMultiByte/MultiByteToWideChar does: the ANSI calls never see
// Java's own modified UTF-8 bytes.
//
// The library never ends or aborts the host: every failure is a false result
// (a Java exception raised by the host's own vector is left for the caller).
#include "qdx_util_Keystash.h"  // generated from the Java class: the exact signatures

#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace {

using simwin::DWORD;
using simwin::HKEY;
using simwin::LONG;

// This is a 32-bit Windows library: on a 64-bit machine its registry calls
// see the 32-bit view, as a 32-bit Java host's would.
[[maybe_unused]] const bool kIs32Bit = (simwin::setProgramIs32Bit(true), true);

// The diagnostics go to the process's standard error, each without a line end.
void report(const char* message) { std::fputs(message, stderr); }

// False, with the reason on standard error (a line of its own, naming the
// machine's database), when the machine cannot be used: every registry call
// would fail, and the host is told why once per call.
bool machineUsable() {
    const auto problem = simwin::machineUnusable();
    if (!problem) return true;
    std::fprintf(stderr, "Keystash: %s\n", problem->c_str());
    return false;
}

// A Java string's text in the machine's ANSI code page; nothing for a text
// holding a NUL, which no registry name can (the ANSI calls would cut it
// there and answer for another name), or one the host cannot hand out (its
// exception is then pending).
std::optional<std::string> ansiText(JNIEnv* env, jstring string, unsigned codePage) {
    const jsize length = env->GetStringLength(string);
    const jchar* chars = env->GetStringChars(string, nullptr);
    if (!chars) return std::nullopt;
    // The characters as UTF-16LE bytes (JNI does not end them with a zero).
    std::string utf16(static_cast<size_t>(length) * 2, '\0');
    for (jsize i = 0; i < length; ++i) {
        utf16[2 * i] = static_cast<char>(chars[i] & 0xFF);
        utf16[2 * i + 1] = static_cast<char>(chars[i] >> 8);
    }
    env->ReleaseStringChars(string, chars);
    const std::string utf8 = simwin::utf16leToUtf8(utf16);
    if (utf8.find('\0') != std::string::npos) return std::nullopt;
    return simwin::utf8ToCodePage(codePage, utf8);
}

// A new Java string of an ANSI text.
jstring javaString(JNIEnv* env, const std::string& ansi, unsigned codePage) {
    const std::string utf16 = simwin::utf8ToUtf16le(simwin::codePageToUtf8(codePage, ansi));
    std::u16string units(utf16.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                         (static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
    }
    return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

// An open registry key, closed when the call ends.
struct OpenKey {
    HKEY handle = nullptr;
    ~OpenKey() {
        if (handle) simwin::regCloseKey(handle);
    }
};

// The addElement method of the vector's own class, or null (the lookup's
// exception cleared and the message written) when it has none.
jmethodID addElementOf(JNIEnv* env, jobject vector) {
    jclass cls = env->GetObjectClass(vector);
    jmethodID method = cls ? env->GetMethodID(cls, "addElement", "(Ljava/lang/Object;)V") : nullptr;
    if (cls) env->DeleteLocalRef(cls);
    if (!method) {
        env->ExceptionClear();
        report("Could not get handle to method Vector.addElement()");
    }
    return method;
}

// A vector argument with its addElement.
struct Target {
    jobject vector;
    jmethodID addElement;
};

// Appends an ANSI text to the vector as a Java string. False when the host
// raised an exception (left pending for the caller to see).
bool append(JNIEnv* env, const Target& target, const std::string& ansi, unsigned codePage) {
    jstring string = javaString(env, ansi, codePage);
    if (!string) return false;
    env->CallVoidMethod(target.vector, target.addElement, string);
    const bool thrown = env->ExceptionCheck();
    // Released at once: a key with many values must not fill the host's
    // table of local references.
    env->DeleteLocalRef(string);
    return !thrown;
}

// The text of a value of a handled type: REG_SZ up to its first zero, REG_DWORD
// as signed decimal; nothing for every other type.
std::optional<std::string> valueText(DWORD type, const uint8_t* data, DWORD size) {
    if (type == simwin::REG_SZ) {
        const auto* text = reinterpret_cast<const char*>(data);
        return std::string(text, strnlen(text, size));
    }
    if (type == simwin::REG_DWORD) {
        // The buffer holds at least four bytes, zeroed before the call, so a
        // shorter value reads as the bytes it has.
        const uint32_t value = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
        return std::to_string(static_cast<int32_t>(value));
    }
    return std::nullopt;
}

// What both calls do first: the key opened, the vectors' addElement looked
// up, the buffers sized from the key. Usable only when ready.
class Session {
public:
    Session(JNIEnv* env, jstring keyPath, std::initializer_list<jobject> vectors) : codePage_(simwin::ansiCodePage()) {
        const auto path = ansiText(env, keyPath, codePage_);
        bool keyOpen = false;
        if (path) {
            keyOpen = simwin::regOpenKeyExA(simwin::HKEY_LOCAL_MACHINE, *path, simwin::KEY_READ, &key_.handle) ==
                      simwin::ERROR_SUCCESS;
        }
        if (env->ExceptionCheck()) return;
        bool methods = true;
        for (const jobject vector : vectors) {
            const jmethodID method = addElementOf(env, vector);
            if (!method) {
                methods = false;
                break;
            }
            targets_[targetCount_++] = Target{vector, method};
        }
        if (!keyOpen || !methods) return;
        simwin::RegValueInfo info;
        if (simwin::regQueryInfoKeyA(key_.handle, nullptr, &info) != simwin::ERROR_SUCCESS || info.values == 0) {
            return;
        }
        nameSize_ = size_t{info.maxValueNameLen} + 1;
        dataSize_ = std::max<size_t>(size_t{info.maxValueLen} + 1, sizeof(uint32_t));
        name_.reset(new (std::nothrow) char[nameSize_]);
        data_.reset(new (std::nothrow) uint8_t[dataSize_]);
        if (!name_ || !data_) {
            report("Out of memory");
            return;
        }
        ready_ = true;
    }

    bool ready() const { return ready_; }
    unsigned codePage() const { return codePage_; }
    const Target& target(size_t i) const { return targets_[i]; }

    // One value by index: ERROR_SUCCESS, ERROR_NO_MORE_ITEMS or a failure.
    LONG enumerate(DWORD index, std::string* name, DWORD* type, DWORD* dataSize) {
        auto nameSize = static_cast<DWORD>(nameSize_);
        *dataSize = static_cast<DWORD>(dataSize_);
        std::memset(data_.get(), 0, sizeof(uint32_t));
        const LONG rc = simwin::regEnumValueA(key_.handle, index, name_.get(), &nameSize, type, data_.get(), dataSize);
        if (rc == simwin::ERROR_SUCCESS) name->assign(name_.get(), nameSize);
        return rc;
    }
    const uint8_t* data() const { return data_.get(); }

private:
    unsigned codePage_;
    OpenKey key_;
    Target targets_[2]{};
    size_t targetCount_ = 0;
    size_t nameSize_ = 0;
    size_t dataSize_ = 0;
    std::unique_ptr<char[]> name_;
    std::unique_ptr<uint8_t[]> data_;
    bool ready_ = false;
};

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_qdx_util_Keystash_readRegistryValues(JNIEnv* env, jobject, jstring keyPath,
                                                                     jobject names, jobject values) {
    if (!keyPath || !names || !values) return JNI_FALSE;
    try {
        if (!machineUsable()) return JNI_FALSE;
        Session session(env, keyPath, {names, values});
        if (!session.ready()) return JNI_FALSE;
        for (DWORD index = 0;; ++index) {
            std::string name;
            DWORD type = 0;
            DWORD size = 0;
            const LONG rc = session.enumerate(index, &name, &type, &size);
            if (rc == simwin::ERROR_NO_MORE_ITEMS) return JNI_TRUE;
            if (rc != simwin::ERROR_SUCCESS) return JNI_FALSE;
            const auto text = valueText(type, session.data(), size);
            if (!text) {
                // Neither the name nor a text, so the two vectors keep
                // pairing by index.
                report("Unhandled data type for registry Value");
                continue;
            }
            if (!append(env, session.target(0), name, session.codePage()) ||
                !append(env, session.target(1), *text, session.codePage())) {
                return JNI_FALSE;
            }
        }
    } catch (...) {
        return JNI_FALSE;
    }
}

JNIEXPORT jboolean JNICALL Java_qdx_util_Keystash_getRegistryValue(JNIEnv* env, jobject, jstring keyPath,
                                                                   jstring valueName, jobject result) {
    if (!keyPath || !valueName || !result) return JNI_FALSE;
    try {
        if (!machineUsable()) return JNI_FALSE;
        Session session(env, keyPath, {result});
        if (!session.ready()) return JNI_FALSE;
        const auto wanted = ansiText(env, valueName, session.codePage());
        if (!wanted) return JNI_FALSE;
        for (DWORD index = 0;; ++index) {
            std::string name;
            DWORD type = 0;
            DWORD size = 0;
            const LONG rc = session.enumerate(index, &name, &type, &size);
            if (rc != simwin::ERROR_SUCCESS) return JNI_FALSE;  // not found, or the enumeration failed
            // Byte for byte: a name in another letter case is another name here.
            if (name != *wanted) continue;
            const auto text = valueText(type, session.data(), size);
            if (!text) {
                report("Unhandled data type for registry Value");
                return JNI_TRUE;
            }
            return append(env, session.target(0), *text, session.codePage()) ? JNI_TRUE : JNI_FALSE;
        }
    } catch (...) {
        return JNI_FALSE;
    }
}

}  // extern "C"
