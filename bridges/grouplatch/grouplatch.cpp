// Grouplatch: whether the process's user belongs to a group, for the Java
// class com.zar.auth.AuthService, answered by Trivault's group check. No
// state: calls from several host threads may run at once.
#include "com_zar_auth_AuthService.h"  // generated from the Java class: the exact signatures

#include "trivault.h"

#include <optional>
#include <string>

namespace {

// The UTF-16 text of a Java string, zero-terminated for Trivault. Nothing
// for a null string, one the host cannot hand out, or one holding a NUL
// (Trivault would read the text only up to it and answer for another group).
std::optional<std::u16string> textOf(JNIEnv* env, jstring string) {
    if (!string) return std::nullopt;
    const jsize length = env->GetStringLength(string);
    const jchar* chars = env->GetStringChars(string, nullptr);
    if (!chars) return std::nullopt;
    std::u16string text(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length));
    env->ReleaseStringChars(string, chars);
    if (text.find(u'\0') != std::u16string::npos) return std::nullopt;
    return text;
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_zar_auth_AuthService_zar_1JNI_1Trivault_1IsProcessUserInGroupW(JNIEnv* env, jobject,
                                                                                                   jstring group,
                                                                                                   jstring domain) {
    try {
        const auto groupText = textOf(env, group);
        if (!groupText) return JNI_FALSE;
        const auto domainText = textOf(env, domain);
        if (!domainText) return JNI_FALSE;
        int32_t status = 0;  // Trivault's own detail, not read
        return zar_Trivault_IsProcessUserInGroupW(groupText->c_str(), domainText->c_str(), &status) != 0 ? JNI_TRUE
                                                                                                         : JNI_FALSE;
    } catch (...) {
        return JNI_FALSE;
    }
}

}  // extern "C"
