// The bridges' exported functions, looked up in the built libraries and
// called through FakeJni: the paths the Java tests take, here also under
// the address and undefined-behaviour sanitizers (a JVM does not run under
// them), with the JNI rules checked on every call.
#include "fake_jni.h"

#include "simwin/machine.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>
#include <climits>
#include <cstdio>
#include <set>
#include <thread>

namespace {

using bridges_test::FakeJni;

using ReadValues = jboolean (*)(JNIEnv*, jobject, jstring, jobject, jobject);
using GetValue = jboolean (*)(JNIEnv*, jobject, jstring, jstring, jobject);
using IntCall = jint (*)(JNIEnv*, jobject, jint);
using Connect = jint (*)(JNIEnv*, jobject, jint, jint, jint, jint);
using ErrorText = jstring (*)(JNIEnv*, jobject, jint);
using InGroup = jboolean (*)(JNIEnv*, jobject, jstring, jstring);

// An exported function of a built library (loaded once, never unloaded).
template <class Fn>
Fn exported(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(dlerror());
    void* symbol = dlsym(handle, name);
    if (!symbol) throw std::runtime_error(std::string("no ") + name + " in " + library);
    return reinterpret_cast<Fn>(symbol);
}

struct Keystash {
    ReadValues read = exported<ReadValues>(KEYSTASH_LIBRARY, "Java_qdx_util_Keystash_readRegistryValues");
    GetValue get = exported<GetValue>(KEYSTASH_LIBRARY, "Java_qdx_util_Keystash_getRegistryValue");
};
struct Dialwick {
    Connect connect = exported<Connect>(DIALWICK_LIBRARY, "Java_kpx_core_protocol_slip_SlipOperation_rasConnect");
    IntCall hangUp = exported<IntCall>(DIALWICK_LIBRARY, "Java_kpx_core_protocol_slip_SlipOperation_rasHangUp");
    IntCall status = exported<IntCall>(DIALWICK_LIBRARY, "Java_kpx_core_protocol_slip_SlipOperation_rasStatus");
    ErrorText error = exported<ErrorText>(DIALWICK_LIBRARY, "Java_kpx_core_protocol_slip_SlipOperation_rasGetError");
};

const Keystash& keystash() {
    static const Keystash k;
    return k;
}
const Dialwick& dialwick() {
    static const Dialwick d;
    return d;
}
InGroup inGroup() {
    static const InGroup f = exported<InGroup>(
        GROUPLATCH_LIBRARY, "Java_com_zar_auth_AuthService_zar_1JNI_1Trivault_1IsProcessUserInGroupW");
    return f;
}

std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// What a call wrote to the process's standard error.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = dup(2);
        file_ = std::tmpfile();
        dup2(fileno(file_), 2);
    }
    std::string text() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
        std::string out;
        std::rewind(file_);
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
        std::fclose(file_);
        return out;
    }
    ~StderrCapture() {
        if (saved_ >= 0) text();
    }

private:
    int saved_ = -1;
    FILE* file_ = nullptr;
};

class BridgesJni : public ::testing::Test {
protected:
    // A value of the 32-bit view, where the 32-bit Keystash reads.
    void put(const std::string& key, const std::string& name, const std::string& text) {
        simwin::HKEY k = nullptr;
        ASSERT_EQ(simwin::regCreateKeyEx(simwin::HKEY_LOCAL_MACHINE, key,
                                         simwin::KEY_ALL_ACCESS | simwin::KEY_WOW64_32KEY, &k),
                  simwin::ERROR_SUCCESS);
        ASSERT_EQ(simwin::regSetString(k, name, text), simwin::ERROR_SUCCESS);
        simwin::regCloseKey(k);
    }
    // After every call: nothing left pending, taken or misused.
    static void expectClean(const FakeJni& jni) {
        EXPECT_EQ(jni.violations(), 0);
        EXPECT_EQ(jni.outstandingTexts(), 0);
        EXPECT_FALSE(jni.exceptionPending());
    }
    simwin::testing::TempMachine machine;
};

TEST_F(BridgesJni, KeystashReadsAKeyOfTenThousandValuesWithFewLocalReferences) {
    simwin::HKEY k = nullptr;
    ASSERT_EQ(simwin::regCreateKeyEx(simwin::HKEY_LOCAL_MACHINE, "SOFTWARE\\Big",
                                     simwin::KEY_ALL_ACCESS | simwin::KEY_WOW64_32KEY, &k),
              simwin::ERROR_SUCCESS);
    simwin::inTransaction([&] {
        for (int i = 0; i < 10000; ++i) {
            if (i % 2) {
                simwin::regSetDword(k, "N" + std::to_string(i), static_cast<uint32_t>(-i));
            } else {
                simwin::regSetString(k, "T" + std::to_string(i), "caf\xC3\xA9 " + std::to_string(i));
            }
        }
    });
    simwin::regCloseKey(k);
    FakeJni jni;
    const jobject names = jni.vector();
    const jobject values = jni.vector();
    ASSERT_TRUE(keystash().read(jni.env(), nullptr, jni.string(u"SOFTWARE\\Big"), names, values));
    ASSERT_EQ(jni.elements(names).size(), 10000u);
    ASSERT_EQ(jni.elements(values).size(), 10000u);
    EXPECT_EQ(jni.elements(names)[9999], u"N9999");
    EXPECT_EQ(jni.elements(values)[9999], u"-9999");
    EXPECT_EQ(jni.elements(values)[9998], u"caf\u00e9 9998");
    EXPECT_LE(jni.peakLocalReferences(), 2) << "strings released as they are appended";
    expectClean(jni);
}

TEST_F(BridgesJni, KeystashTextsPassThroughTheCodePageBothWays) {
    put("SOFTWARE\\Caf\xC3\xA9", "Cr\xC3\xA8me", "br\xC3\xBBl\xC3\xA9\x65");
    put("SOFTWARE\\Caf\xC3\xA9", "Clef", "\xF0\x9D\x84\x9E");
    FakeJni jni;
    const jobject result = jni.vector();
    ASSERT_TRUE(
        keystash().get(jni.env(), nullptr, jni.string(u"SOFTWARE\\Caf\u00e9"), jni.string(u"Cr\u00e8me"), result));
    ASSERT_TRUE(keystash().get(jni.env(), nullptr, jni.string(u"SOFTWARE\\Caf\u00e9"), jni.string(u"Clef"), result));
    EXPECT_EQ(jni.elements(result), (std::vector<std::u16string>{u"br\u00fbl\u00e9e", u"?"}));
    // A key path or name with a NUL, or with a character of another plane,
    // reaches no key.
    EXPECT_FALSE(keystash().read(jni.env(), nullptr, jni.string(std::u16string(u"SOFTWARE\0X", 10)), jni.vector(),
                                 jni.vector()));
    EXPECT_FALSE(keystash().get(jni.env(), nullptr, jni.string(u"SOFTWARE\\Caf\u00e9"),
                                jni.string(std::u16string(u"Clef\0", 5)), jni.vector()));
    EXPECT_FALSE(keystash().read(jni.env(), nullptr, jni.string(u"SOFTWARE\\\U0001D11E"), jni.vector(), jni.vector()));
    expectClean(jni);
}

TEST_F(BridgesJni, KeystashObjectsThatAreNoVectorsAndVectorsThatThrow) {
    put("SOFTWARE\\K", "A", "a");
    put("SOFTWARE\\K", "B", "b");
    put("SOFTWARE\\K", "C", "c");
    FakeJni jni;
    StderrCapture err;
    const jobject list = jni.vector(false);
    EXPECT_FALSE(keystash().read(jni.env(), nullptr, jni.string(u"SOFTWARE\\K"), list, jni.vector()));
    EXPECT_FALSE(keystash().read(jni.env(), nullptr, jni.string(u"SOFTWARE\\K"), jni.vector(), list));
    EXPECT_FALSE(keystash().get(jni.env(), nullptr, jni.string(u"SOFTWARE\\K"), jni.string(u"A"), list));
    EXPECT_EQ(err.text(), std::string("Could not get handle to method Vector.addElement()")
                              .append("Could not get handle to method Vector.addElement()")
                              .append("Could not get handle to method Vector.addElement()"));
    expectClean(jni);

    // The host's exception ends the call; it is left for the host.
    const jobject refusing = jni.vector(true, 1);
    EXPECT_FALSE(keystash().read(jni.env(), nullptr, jni.string(u"SOFTWARE\\K"), refusing, jni.vector()));
    EXPECT_TRUE(jni.exceptionPending());
    EXPECT_EQ(jni.elements(refusing).size(), 1u);
    EXPECT_EQ(jni.violations(), 0) << "no JNI call after the exception";
    EXPECT_EQ(jni.outstandingTexts(), 0);
}

TEST_F(BridgesJni, KeystashNullArgumentsAndMissingKeys) {
    put("SOFTWARE\\K", "A", "a");
    FakeJni jni;
    const jstring key = jni.string(u"SOFTWARE\\K");
    const jobject v = jni.vector();
    EXPECT_FALSE(keystash().read(jni.env(), nullptr, nullptr, v, v));
    EXPECT_FALSE(keystash().read(jni.env(), nullptr, key, nullptr, v));
    EXPECT_FALSE(keystash().read(jni.env(), nullptr, key, v, nullptr));
    EXPECT_FALSE(keystash().get(jni.env(), nullptr, nullptr, jni.string(u"A"), v));
    EXPECT_FALSE(keystash().get(jni.env(), nullptr, key, nullptr, v));
    EXPECT_FALSE(keystash().get(jni.env(), nullptr, key, jni.string(u"A"), nullptr));
    EXPECT_FALSE(keystash().read(jni.env(), nullptr, jni.string(u"SOFTWARE\\None"), v, v));
    EXPECT_TRUE(jni.elements(v).empty());
    expectClean(jni);
}

// 8 host threads, each with its own environment, dial and hang up at once
// on a fixed clock (the waits pass at once).
TEST_F(BridgesJni, DialwickEightThreadsDialAndHangUpAtOnce) {
    simwin::setSetting("clock", "2024-05-01T08:00:00");
    ASSERT_EQ(simwin::testing::runHost({simwin::testing::binDir() + "/simwin", "ras", "add", "KPX_SLIP_FP_2_COM1"}),
              0u);
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::vector<std::thread> threads;
    std::vector<std::vector<int>> results(kThreads);
    std::vector<int> violations(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &results, &violations] {
            FakeJni jni;
            for (int i = 0; i < kRounds; ++i) {
                results[t].push_back(dialwick().connect(jni.env(), nullptr, 1, 30000, 2, 0));
                results[t].push_back(dialwick().status(jni.env(), nullptr, 0));
                dialwick().error(jni.env(), nullptr, 0);
                results[t].push_back(dialwick().hangUp(jni.env(), nullptr, 0));
            }
            violations[t] = jni.violations();
        });
    }
    for (auto& t : threads) t.join();
    int hungUp = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(violations[t], 0);
        for (size_t i = 0; i < results[t].size(); i += 3) {
            EXPECT_EQ(results[t][i], 0) << "connect";
            EXPECT_TRUE(results[t][i + 1] == 30008 || results[t][i + 1] == -402) << results[t][i + 1];
            EXPECT_TRUE(results[t][i + 2] == 0 || results[t][i + 2] == -402) << results[t][i + 2];
            hungUp += results[t][i + 2] == 0 ? 1 : 0;
        }
    }
    std::string out;
    simwin::testing::runHost({simwin::testing::binDir() + "/simwin", "ras", "connections"}, {}, &out);
    int released = 0;
    int lines = 0;
    for (size_t pos = 0; (pos = out.find('\n', pos)) != std::string::npos; ++pos) {
        ++lines;
        released += out[pos - 1] != '\t' ? 1 : 0;
    }
    EXPECT_EQ(lines, kThreads * kRounds);
    // A connect hangs up the connection it finds held, a hang-up the one it
    // finds: every connection dialled was released by one of them.
    EXPECT_EQ(released, lines) << "no connection left open";
    EXPECT_GT(hungUp, 0);
    FakeJni jni;
    dialwick().hangUp(jni.env(), nullptr, 0);
    EXPECT_EQ(dialwick().status(jni.env(), nullptr, 0), -402);
    EXPECT_EQ(dialwick().hangUp(jni.env(), nullptr, 0), -402);
}

TEST_F(BridgesJni, DialwickKindsOutsideTheTable) {
    simwin::setSetting("clock", "2024-05-01T08:00:00");
    FakeJni jni;
    for (const jint kind : {INT_MIN, -1, 0, 29999, 30002, INT_MAX}) {
        EXPECT_EQ(dialwick().connect(jni.env(), nullptr, 1, kind, 2, 0), -402) << kind;
        EXPECT_EQ(jni.text(dialwick().error(jni.env(), nullptr, 0)),
                  u"The phonebook has no entry for this connection.");
    }
    EXPECT_EQ(simwin::getSetting("clock", ""), "2024-05-01T08:00:00") << "no wait without an entry name";
    expectClean(jni);
}

TEST_F(BridgesJni, GrouplatchReadsExactlyTheCharactersTheHostGives) {
    const group* primary = getgrgid(getegid());
    ASSERT_NE(primary, nullptr);
    FakeJni jni;
    // FakeJni hands out the characters without a terminating zero.
    EXPECT_TRUE(inGroup()(jni.env(), nullptr, jni.string(u16(primary->gr_name)), jni.string(u"")));
    EXPECT_FALSE(inGroup()(jni.env(), nullptr, jni.string(u16(primary->gr_name) + u'\0' + u"x"), jni.string(u"")));
    EXPECT_FALSE(inGroup()(jni.env(), nullptr, jni.string(u16(primary->gr_name)), jni.string(std::u16string(1, 0))));
    EXPECT_FALSE(inGroup()(jni.env(), nullptr, nullptr, jni.string(u"")));
    EXPECT_FALSE(inGroup()(jni.env(), nullptr, jni.string(u16(primary->gr_name)), nullptr));
    EXPECT_FALSE(inGroup()(jni.env(), nullptr, jni.string(u""), jni.string(u"")));
    expectClean(jni);
}

}  // namespace
