// Dialwick: one SLIP dial-up connection for the Java class
// kpx.core.protocol.slip.SlipOperation, through the Remote Access Service.
//
// The library keeps one connection handle and the last RAS result code for
// the whole process. The host calls from several threads, so both are
// guarded by one lock; the 3-second waits before a dial and after a hang-up
// are taken outside it, so a status query never waits for them.
//
// No connection is ever left without the handle that hangs it up: a dial
// while a connection is held (a caller connecting twice, another thread's
// connection, or a failed dial RAS still holds) hangs the held one up first.
// So the line a caller asks for is dialled, as the one connection of the
// process, and every connection dialled is hung up by a later connect or
// hang-up of some thread.
#include "kpx_core_protocol_slip_SlipOperation.h"  // generated from the Java class: the exact signatures

#include "simwin/machine.h"
#include "simwin/ras.h"
#include "simwin/sleep.h"
#include "simwin/text.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

namespace {

using simwin::DWORD;

// Results returned to Java.
constexpr jint kSucceeded = 0;
constexpr jint kRasCallFailed = -402;
constexpr jint kConnectionReportsError = -403;
constexpr jint kConnected = 30008;
constexpr jint kNotConnected = 30009;

// The wait before every dial and after every hang-up that succeeded, so the
// line settles (a modem needs time between hanging up and dialling again).
constexpr uint32_t kSettleMs = 3000;

// Connection kinds, indexed by kind - kFirstKind.
constexpr jint kFirstKind = 30000;
constexpr const char* kKindNames[] = {"FP", "BP"};
constexpr int64_t kKindCount = sizeof kKindNames / sizeof kKindNames[0];

constexpr size_t kErrorTextSize = 256;

std::mutex g_lock;
simwin::HRASCONN g_connection = 0;  // guarded by g_lock
DWORD g_lastRasCode = 0;            // guarded by g_lock

// The phonebook entry of a connection, "KPX_SLIP_<kind>_<number>_COM<port>"
// (kind 30000, number 2, port 1: KPX_SLIP_FP_2_COM1), into the dial
// parameters. False for a kind outside the table.
bool BuildEntryName(jint port, jint kind, jint number, simwin::RasDialParamsA* params) {
    const int64_t index = int64_t{kind} - kFirstKind;
    if (index < 0 || index >= kKindCount) return false;
    params->entryName =
        std::string("KPX_SLIP_") + kKindNames[index] + "_" + std::to_string(number) + "_COM" + std::to_string(port);
    return true;
}

void setLastRasCode(DWORD code) {
    std::lock_guard lock(g_lock);
    g_lastRasCode = code;
}

// Hangs up the connection held, if any, and forgets it once RAS has answered
// for it (a handle it no longer knows is gone too); the wait after it is the
// one before the dial that follows. Called with g_lock held. False when the
// machine under RAS cannot be used: the connection may still be open, so its
// handle stays for a later hang-up, and the last code tells why.
bool hangUpHeldConnection() {
    if (g_connection == 0) return true;
    const DWORD result = simwin::rasHangUpA(g_connection);
    if (result == simwin::ERROR_CANNOT_OPEN_PHONEBOOK) {
        g_lastRasCode = result;
        return false;
    }
    g_connection = 0;
    return true;
}

// False, with the reason on standard error (naming the machine's database),
// when the machine cannot be used: RAS cannot be reached, and the call fails
// as a RAS call that cannot open its phonebook.
bool machineUsable() {
    const auto problem = simwin::machineUnusable();
    if (!problem) return true;
    std::fprintf(stderr, "Dialwick: %s\n", problem->c_str());
    setLastRasCode(simwin::rasMachineFailure(problem->c_str()));
    return false;
}

// A call that failed on the machine (its wait could not move the machine's
// clock on): a RAS failure, its reason for rasGetError.
jint failedOnMachine(const std::exception& e) {
    setLastRasCode(simwin::rasMachineFailure(e.what()));
    return kRasCallFailed;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_kpx_core_protocol_slip_SlipOperation_rasConnect(JNIEnv*, jobject, jint port, jint kind,
                                                                            jint number, jint) {
    try {
        if (!machineUsable()) return kRasCallFailed;
        simwin::RasDialParamsA params;
        if (!BuildEntryName(port, kind, number, &params)) {
            // No entry can be named for an unknown kind: nothing is dialled,
            // and the error text tells of the missing phonebook entry.
            setLastRasCode(simwin::ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
            return kRasCallFailed;
        }
        {
            std::lock_guard lock(g_lock);
            if (!hangUpHeldConnection()) return kRasCallFailed;
        }
        simwin::sleepMilliseconds(kSettleMs);
        std::lock_guard lock(g_lock);
        // Another thread may have dialled during the wait.
        if (!hangUpHeldConnection()) return kRasCallFailed;
        simwin::HRASCONN connection = 0;
        g_lastRasCode = simwin::rasDialA(params, &connection);
        // A failed dial may still have a handle: kept, so a hang-up releases it.
        g_connection = connection;
        return g_lastRasCode == 0 ? kSucceeded : kRasCallFailed;
    } catch (const std::exception& e) {
        return failedOnMachine(e);
    } catch (...) {
        setLastRasCode(simwin::ERROR_CANNOT_OPEN_PHONEBOOK);
        return kRasCallFailed;
    }
}

JNIEXPORT jint JNICALL Java_kpx_core_protocol_slip_SlipOperation_rasHangUp(JNIEnv*, jobject, jint) {
    try {
        if (!machineUsable()) return kRasCallFailed;
        {
            std::lock_guard lock(g_lock);
            g_lastRasCode = simwin::rasHangUpA(g_connection);
            if (g_lastRasCode != 0) return kRasCallFailed;
            // Cleared, so a second hang-up cannot reach a handle RAS has
            // since given to another connection.
            g_connection = 0;
        }
        simwin::sleepMilliseconds(kSettleMs);
        return kSucceeded;
    } catch (const std::exception& e) {
        return failedOnMachine(e);
    } catch (...) {
        setLastRasCode(simwin::ERROR_CANNOT_OPEN_PHONEBOOK);
        return kRasCallFailed;
    }
}

JNIEXPORT jint JNICALL Java_kpx_core_protocol_slip_SlipOperation_rasStatus(JNIEnv*, jobject, jint) {
    try {
        if (!machineUsable()) return kRasCallFailed;
        std::lock_guard lock(g_lock);
        simwin::RasConnStatusA status;
        g_lastRasCode = simwin::rasGetConnectStatusA(g_connection, &status);
        if (g_lastRasCode != 0) return kRasCallFailed;
        if (status.error != 0) return kConnectionReportsError;
        return status.state == simwin::RASCS_Connected ? kConnected : kNotConnected;
    } catch (...) {
        return kRasCallFailed;
    }
}

JNIEXPORT jstring JNICALL Java_kpx_core_protocol_slip_SlipOperation_rasGetError(JNIEnv* env, jobject, jint) {
    std::string text = "Error: Could not get SLIP connection error";
    try {
        char buffer[kErrorTextSize] = {};
        std::lock_guard lock(g_lock);
        // The call's own result becomes the last code: a second call no
        // longer describes the earlier error.
        g_lastRasCode = simwin::rasGetErrorStringA(g_lastRasCode, buffer, sizeof buffer);
        if (g_lastRasCode == 0) text = simwin::ansiToUtf8(buffer);
    } catch (...) {
    }
    return env->NewStringUTF(text.c_str());
}

}  // extern "C"
