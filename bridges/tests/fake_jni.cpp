#include "fake_jni.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace bridges_test {

struct FakeJni::Object {
    enum Kind { String, Vector, Class } kind = String;
    std::u16string text;                   // String
    std::vector<std::u16string> elements;  // Vector
    bool hasAddElement = true;             // Vector
    int refuseAfter = -1;                  // Vector
    Object* instanceOf = nullptr;          // Class: an object of it
    bool local = false;                    // a local reference the native code must delete
};

namespace {

// The method identifier of the one method the bridges look up.
char g_addElementToken;

// Modified UTF-8 to UTF-16; false for bytes that are not modified UTF-8
// (what a real JVM does with them is undefined).
bool fromModifiedUtf8(const char* bytes, std::u16string* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    while (*p) {
        if (p[0] < 0x80) {
            *text += static_cast<char16_t>(*p++);
        } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            const char16_t c = static_cast<char16_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
            if (c != 0 && c < 0x80) return false;  // overlong, except the NUL form
            *text += c;
            p += 2;
        } else if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            const char16_t c = static_cast<char16_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            if (c < 0x800) return false;
            *text += c;
            p += 3;
        } else {
            return false;  // a 4-byte sequence or a stray byte
        }
    }
    return true;
}

}  // namespace

FakeJni::FakeJni() {
    table_.GetStringLength = GetStringLength;
    table_.GetStringChars = GetStringChars;
    table_.ReleaseStringChars = ReleaseStringChars;
    table_.GetObjectClass = GetObjectClass;
    table_.GetMethodID = GetMethodID;
    table_.CallVoidMethod = CallVoidMethod;
    table_.CallVoidMethodV = CallVoidMethodV;  // what the C++ form of the call uses
    table_.ExceptionCheck = ExceptionCheck;
    table_.ExceptionClear = ExceptionClear;
    table_.DeleteLocalRef = DeleteLocalRef;
    table_.NewStringUTF = NewStringUTF;
    table_.NewString = NewString;
    // The environment finds its owner through the first reserved slot.
    table_.reserved0 = this;
    env_.functions = &table_;
}

FakeJni::~FakeJni() = default;

FakeJni& FakeJni::of(JNIEnv* env) { return *static_cast<FakeJni*>(env->functions->reserved0); }

FakeJni::Object* FakeJni::newObject() {
    objects_.push_back(std::make_unique<Object>());
    return objects_.back().get();
}

jstring FakeJni::string(const std::u16string& text) {
    Object* o = newObject();
    o->text = text;
    return reinterpret_cast<jstring>(o);
}

jobject FakeJni::vector(bool hasAddElement, int refuseAfter) {
    Object* o = newObject();
    o->kind = Object::Vector;
    o->hasAddElement = hasAddElement;
    o->refuseAfter = refuseAfter;
    return reinterpret_cast<jobject>(o);
}

const std::u16string& FakeJni::text(jstring string) const { return object(string)->text; }

const std::vector<std::u16string>& FakeJni::elements(jobject vector) const { return object(vector)->elements; }

void FakeJni::checkNoException() {
    if (pending_) ++violations_;
}

jsize FakeJni::GetStringLength(JNIEnv* env, jstring s) {
    of(env).checkNoException();
    return static_cast<jsize>(object(s)->text.size());
}

const jchar* FakeJni::GetStringChars(JNIEnv* env, jstring s, jboolean* isCopy) {
    FakeJni& jni = of(env);
    jni.checkNoException();
    // Exactly the characters, without a terminating zero (JNI promises
    // none): a reader past the end is caught by the address sanitizer.
    const std::u16string& text = object(s)->text;
    auto* copy = static_cast<jchar*>(std::malloc(text.size() * sizeof(jchar) + (text.empty() ? 1 : 0)));
    std::memcpy(copy, text.data(), text.size() * sizeof(jchar));
    if (isCopy) *isCopy = JNI_TRUE;
    ++jni.outstanding_;
    return copy;
}

void FakeJni::ReleaseStringChars(JNIEnv* env, jstring, const jchar* chars) {
    --of(env).outstanding_;
    std::free(const_cast<jchar*>(chars));
}

jclass FakeJni::GetObjectClass(JNIEnv* env, jobject o) {
    FakeJni& jni = of(env);
    jni.checkNoException();
    Object* cls = jni.newObject();
    cls->kind = Object::Class;
    cls->instanceOf = object(o);
    cls->local = true;
    jni.peakLocals_ = std::max(jni.peakLocals_, ++jni.locals_);
    return reinterpret_cast<jclass>(cls);
}

jmethodID FakeJni::GetMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    FakeJni& jni = of(env);
    jni.checkNoException();
    const Object* instance = object(cls)->instanceOf;
    if (instance && instance->kind == Object::Vector && instance->hasAddElement &&
        std::strcmp(name, "addElement") == 0 && std::strcmp(signature, "(Ljava/lang/Object;)V") == 0) {
        return reinterpret_cast<jmethodID>(&g_addElementToken);
    }
    jni.pending_ = true;  // NoSuchMethodError
    return nullptr;
}

void FakeJni::CallVoidMethod(JNIEnv* env, jobject o, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    CallVoidMethodV(env, o, method, args);
    va_end(args);
}

void FakeJni::CallVoidMethodV(JNIEnv* env, jobject o, jmethodID method, va_list args) {
    FakeJni& jni = of(env);
    jni.checkNoException();
    const jobject argument = va_arg(args, jobject);
    Object* target = object(o);
    if (method != reinterpret_cast<jmethodID>(&g_addElementToken) || target->kind != Object::Vector ||
        !target->hasAddElement || !argument || object(argument)->kind != Object::String) {
        ++jni.violations_;  // a method called on an object that has none
        return;
    }
    if (target->refuseAfter >= 0 && static_cast<int>(target->elements.size()) >= target->refuseAfter) {
        jni.pending_ = true;
        return;
    }
    target->elements.push_back(object(argument)->text);
}

jboolean FakeJni::ExceptionCheck(JNIEnv* env) { return of(env).pending_ ? JNI_TRUE : JNI_FALSE; }

void FakeJni::ExceptionClear(JNIEnv* env) { of(env).pending_ = false; }

void FakeJni::DeleteLocalRef(JNIEnv* env, jobject o) {
    FakeJni& jni = of(env);
    if (o && object(o)->local) {
        object(o)->local = false;
        --jni.locals_;
    }
}

jstring FakeJni::newLocalString(std::u16string text) {
    Object* s = newObject();
    s->text = std::move(text);
    s->local = true;
    peakLocals_ = std::max(peakLocals_, ++locals_);
    return reinterpret_cast<jstring>(s);
}

jstring FakeJni::NewStringUTF(JNIEnv* env, const char* bytes) {
    FakeJni& jni = of(env);
    jni.checkNoException();
    std::u16string text;
    if (!fromModifiedUtf8(bytes, &text)) ++jni.violations_;
    return jni.newLocalString(std::move(text));
}

jstring FakeJni::NewString(JNIEnv* env, const jchar* chars, jsize length) {
    FakeJni& jni = of(env);
    jni.checkNoException();
    return jni.newLocalString(std::u16string(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length)));
}

}  // namespace bridges_test
