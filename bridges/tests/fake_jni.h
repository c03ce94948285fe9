// A small JNI environment of our own, for calling the bridges' exported
// functions from C++ where a JVM cannot run (under the sanitizers). It
// holds strings and vectors, implements the JNI functions the bridges call,
// and counts what a careless caller would get wrong: calls made while an
// exception is pending, local references piling up, string texts not given
// back, bytes handed to NewStringUTF that are not modified UTF-8.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace bridges_test {

class FakeJni {
public:
    FakeJni();
    ~FakeJni();
    FakeJni(const FakeJni&) = delete;
    FakeJni& operator=(const FakeJni&) = delete;

    JNIEnv* env() { return &env_; }

    // A Java string (UTF-16) owned by this environment.
    jstring string(const std::u16string& text);
    // A vector; without addElement it stands for an object of another class.
    // After refuseAfter elements its addElement throws.
    jobject vector(bool hasAddElement = true, int refuseAfter = -1);
    // The text of a string the native code made.
    const std::u16string& text(jstring string) const;
    // The elements of a vector, as UTF-16 texts.
    const std::vector<std::u16string>& elements(jobject vector) const;

    bool exceptionPending() const { return pending_; }
    // JNI calls made while an exception was pending (other than those JNI
    // allows then), and NewStringUTF calls with bytes that are not modified
    // UTF-8.
    int violations() const { return violations_; }
    // The most local references alive at once, and those alive now.
    int peakLocalReferences() const { return peakLocals_; }
    int liveLocalReferences() const { return locals_; }
    // String texts taken from the environment and not given back.
    int outstandingTexts() const { return outstanding_; }

private:
    struct Object;
    Object* newObject();
    static FakeJni& of(JNIEnv* env);
    static Object* object(jobject o) { return reinterpret_cast<Object*>(o); }

    // The JNI functions.
    static jsize GetStringLength(JNIEnv*, jstring);
    static const jchar* GetStringChars(JNIEnv*, jstring, jboolean*);
    static void ReleaseStringChars(JNIEnv*, jstring, const jchar*);
    static jclass GetObjectClass(JNIEnv*, jobject);
    static jmethodID GetMethodID(JNIEnv*, jclass, const char*, const char*);
    static void CallVoidMethod(JNIEnv*, jobject, jmethodID, ...);
    static void CallVoidMethodV(JNIEnv*, jobject, jmethodID, va_list);
    static jboolean ExceptionCheck(JNIEnv*);
    static void ExceptionClear(JNIEnv*);
    static void DeleteLocalRef(JNIEnv*, jobject);
    static jstring NewStringUTF(JNIEnv*, const char*);
    static jstring NewString(JNIEnv*, const jchar*, jsize);
    jstring newLocalString(std::u16string text);

    void checkNoException();

    JNINativeInterface_ table_{};
    JNIEnv env_{};
    std::deque<std::unique_ptr<Object>> objects_;
    bool pending_ = false;
    int violations_ = 0;
    int locals_ = 0;
    int peakLocals_ = 0;
    int outstanding_ = 0;
};

}  // namespace bridges_test
