// The registry of the simulated machine: keys and values in machine.db,
// handles, views and access checks shaped after advapi32.
#include "simwin/registry.h"

#include "failure_reason.h"
#include "registry_internal.h"
#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/text.h"
#include "sql_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

namespace simwin {

// Stands behind every HKEY. The five predefined keys are static instances that carry only a hive
// name. Each opened key is allocated by openOrCreate, listed in g_handles and freed by
// regCloseKey. logical and stored differ only when the 32-bit view put Wow6432Node into the path.
struct RegKeyObject {
    constexpr RegKeyObject() = default;
    // constexpr so the predefined objects below can be constinit.
    constexpr explicit RegKeyObject(const char* hive) : hiveName(hive) {}

    const char* hiveName = nullptr;  // set on the predefined keys only
    HKEY hive = nullptr;             // the predefined key this one lives under
    // Row id of the opened key in reg_keys; stays 0 on the predefined keys, whose row hiveId looks
    // up on each use.
    int64_t id = 0;
    std::vector<std::string> logical;  // path below the hive as the program sees it
    std::vector<std::string> stored;   // path below the hive as kept (with Wow6432Node)
    // Keys opened below this handle inherit this view when the call names no WOW64 flag (see
    // targetOf).
    bool view32 = false;
    // The rights asked for at open, without the view flags; checkKey compares each call's needs
    // against it.
    REGSAM access = 0;
};

namespace {

// constinit lets these exist before any dynamic initializer runs, so another static's constructor
// may already use the HKEY constants.
constinit RegKeyObject g_classesRoot{"HKEY_CLASSES_ROOT"};
constinit RegKeyObject g_currentUser{"HKEY_CURRENT_USER"};
constinit RegKeyObject g_localMachine{"HKEY_LOCAL_MACHINE"};
constinit RegKeyObject g_users{"HKEY_USERS"};
constinit RegKeyObject g_currentConfig{"HKEY_CURRENT_CONFIG"};

}  // namespace

// The public constants are only the addresses of these objects; isPredefined recognises them by
// address.
HKEY const HKEY_CLASSES_ROOT = &g_classesRoot;
HKEY const HKEY_CURRENT_USER = &g_currentUser;
HKEY const HKEY_LOCAL_MACHINE = &g_localMachine;
HKEY const HKEY_USERS = &g_users;
HKEY const HKEY_CURRENT_CONFIG = &g_currentConfig;

namespace {

using detail::Statement;

// Recursive because a guarded call may call another guarded call on the same thread, as
// regQueryInfoKeyA and regEnumValueA do.
std::recursive_mutex g_regMutex;
// Holds only pointers from openOrCreate that regCloseKey has not yet removed.
std::set<const RegKeyObject*> g_handles;  // every open handle, so garbage is refused

// Windows' limits: a key name (one level of a path) of 255 characters, a
// value name of 16,383, a tree 512 levels deep. Characters are UTF-16 units.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxKeyDepth = 512;

// Counts UTF-16 code units (bytes / 2), so a character outside the BMP counts as two, as the
// limits above require.
size_t utf16Length(const std::string& utf8) { return utf8ToUtf16le(utf8).size() / 2; }

// The subkeys one handle enumerates, read and sorted once and handed out by
// index: walking a key of n subkeys is then linear instead of reading and
// sorting all of them for every index. It holds while the database is
// unchanged: no write by this connection (total_changes) and no commit by
// another (data_version).
struct SubkeyCache {
    // Compared with the id checkKey returns, so the list is read again if the handle's key row
    // resolves differently.
    int64_t keyId = 0;
    // -1 matches no real version, so the first use of a fresh entry always reads.
    int64_t dataVersion = -1;
    int64_t totalChanges = -1;
    std::vector<std::string> subkeys;  // in Windows' order
};
// Keyed by handle; regCloseKey drops the entry, so a later handle at the same address starts
// empty. Entries of predefined keys are never dropped.
std::map<const RegKeyObject*, SubkeyCache> g_subkeyCaches;  // guarded by g_regMutex
// Where the last value enumeration stopped (see regEnumValue); valid while
// the database is unchanged: no commit by another connection (data_version)
// and no change through this one (total changes).
struct ValueCursor {
    // -1 is no key id, so the first call never resumes.
    int64_t keyId = -1;
    // The index a call must ask for to continue from lastRowid; it is one more than the index last
    // returned.
    DWORD nextIndex = 0;
    // Rowid of the value last returned; resuming looks for the first rowid above it.
    int64_t lastRowid = 0;
    int64_t dataVersion = -1;
    int64_t changes = -1;
};
ValueCursor g_valueCursor;  // guarded by g_regMutex

int64_t dataVersion(sqlite3* db) {
    Statement st(db, "PRAGMA data_version");
    return st.step() ? st.columnInt(0) : -1;
}

bool isPredefined(HKEY key) {
    return key == &g_classesRoot || key == &g_currentUser || key == &g_localMachine || key == &g_users ||
           key == &g_currentConfig;
}

// Null fails; any other pointer must be a predefined key or still listed as open, so a closed or
// foreign pointer is never dereferenced here.
bool isValid(HKEY key) { return key && (isPredefined(key) || g_handles.count(key) != 0); }

// The hive of a predefined key is the key itself.
HKEY hiveOf(HKEY key) { return isPredefined(key) ? key : key->hive; }

// Hives that only an elevated user may change.
bool isProtectedHive(HKEY hive) { return hive == &g_localMachine || hive == &g_classesRoot || hive == &g_users; }

// Only these two rights count as writing for the protected-hive check.
bool wantsWrite(REGSAM sam) { return (sam & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0; }

// Empty parts are skipped, so leading, trailing and doubled backslashes vanish: "\\A\\\\B\\" gives
// {"A","B"} and "" gives {}. The <= lets the part after the last backslash be read; start then
// passes the end and the loop stops.
std::vector<std::string> splitKeyPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// E.g. "HKEY_LOCAL_MACHINE" and {"Software","X"} give "HKEY_LOCAL_MACHINE\\Software\\X".
std::string joinKeyPath(const char* hive, const std::vector<std::string>& parts) {
    std::string out = hive;
    for (const auto& p : parts) out += "\\" + p;
    return out;
}

// Where a path of the 32-bit view is kept on a 64-bit machine; -1 when the
// view changes nothing, else the index at which Wow6432Node goes in.
int wow64InsertIndex(HKEY hive, const std::vector<std::string>& logical, bool view32) {
    // On a 64-bit machine in the 32-bit view, HKLM {"Software","Foo"} gives 1 (kept as
    // Software\\Wow6432Node\\Foo) and HKCR {"CLSID"} gives 0 (Wow6432Node\\CLSID). A path that
    // already names Wow6432Node, or any other hive, gives -1.
    if (!view32 || !is64BitMachine()) return -1;
    if (hive == &g_localMachine) {
        if (logical.empty() || !iequals(logical[0], "Software")) return -1;
        if (logical.size() >= 2 && iequals(logical[1], "Wow6432Node")) return -1;
        return 1;
    }
    if (hive == &g_classesRoot) {
        if (logical.empty() || iequals(logical[0], "Wow6432Node")) return -1;
        return 0;
    }
    return -1;
}

// Runs fn inside a transaction. If one is already open (autocommit off), fn joins it, and the
// owner commits or rolls back. BEGIN IMMEDIATE takes the write lock before fn reads, so what fn
// reads still holds when it writes. On an exception it rolls back and rethrows so guarded can turn
// it into a code.
template <class Fn>
auto inWriteTransaction(Fn&& fn) {
    sqlite3* db = machineDb();
    const bool own = sqlite3_get_autocommit(db) != 0;
    if (own) execSql("BEGIN IMMEDIATE");
    try {
        auto result = fn(db);
        if (own) execSql("COMMIT");
        return result;
    } catch (...) {
        if (own) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Hive rows have parent 0 and are created on first use. The row is read again after the insert
// whether or not the insert was ignored, and an exception follows if it still is not there.
int64_t hiveId(sqlite3* db, HKEY hive) {
    Statement sel(db, "SELECT id FROM reg_keys WHERE parent = 0 AND name = ?");
    sel.bind(1, hive->hiveName);
    if (sel.step()) return sel.columnInt(0);
    Statement ins(db, "INSERT OR IGNORE INTO reg_keys(parent, name) VALUES(0, ?)");
    ins.bind(1, hive->hiveName).run();
    Statement again(db, "SELECT id FROM reg_keys WHERE parent = 0 AND name = ?");
    again.bind(1, hive->hiveName);
    if (!again.step()) throw std::runtime_error("registry hive missing");
    return again.columnInt(0);
}

struct Child {
    int64_t id;
    std::string name;
};

// The name is taken from the row rather than the argument, so walk records the spelling the table
// keeps.
std::optional<Child> findChild(sqlite3* db, int64_t parent, const std::string& name) {
    Statement st(db, "SELECT id, name FROM reg_keys WHERE parent = ? AND name = ?");
    st.bind(1, parent).bind(2, name);
    if (!st.step()) return std::nullopt;
    return Child{st.columnInt(0), st.columnText(1)};
}

bool keyExists(sqlite3* db, int64_t id) {
    Statement st(db, "SELECT 1 FROM reg_keys WHERE id = ?");
    st.bind(1, id);
    return st.step();
}

// The key id behind a handle: the hive's row for a predefined key; nullopt
// when the key was deleted since it was opened.
std::optional<int64_t> keyIdOf(sqlite3* db, HKEY key) {
    if (isPredefined(key)) return hiveId(db, key);
    if (!keyExists(db, key->id)) return std::nullopt;
    return key->id;
}

// LIMIT 1: only whether a child exists matters, not how many.
bool hasChildren(sqlite3* db, int64_t id) {
    Statement st(db, "SELECT 1 FROM reg_keys WHERE parent = ? LIMIT 1");
    st.bind(1, id);
    return st.step();
}

// The recursive CTE starts from the key's children, so it collects every descendant but not the
// key. Values go first because deleting the keys removes the rows the second CTE would need to
// find them. The key's own values are then cleared. Its row goes only with includingKey, which
// lets RegDeleteTree empty a key yet keep it.
void deleteSubtree(sqlite3* db, int64_t id, bool includingKey) {
    const char* treeCte =
        "WITH RECURSIVE tree(id) AS (SELECT id FROM reg_keys WHERE parent = ?1"
        " UNION ALL SELECT k.id FROM reg_keys k JOIN tree t ON k.parent = t.id) ";
    {
        Statement st(db,
                     (std::string(treeCte) + "DELETE FROM reg_values WHERE key_id IN (SELECT id FROM tree)").c_str());
        st.bind(1, id).run();
    }
    {
        Statement st(db, (std::string(treeCte) + "DELETE FROM reg_keys WHERE id IN (SELECT id FROM tree)").c_str());
        st.bind(1, id).run();
    }
    Statement values(db, "DELETE FROM reg_values WHERE key_id = ?");
    values.bind(1, id).run();
    if (includingKey) {
        Statement key(db, "DELETE FROM reg_keys WHERE id = ?");
        key.bind(1, id).run();
    }
}

// Runs a registry call, turning database failures into a result code (the
// calls stand in for Windows functions that never throw).
template <class Fn>
LONG guarded(Fn&& fn) {
    // The lock covers the whole call, so the handle set, subkey caches and value cursor change
    // together. Only std::exception is caught; the reason is kept for registryErrorText.
    std::lock_guard lock(g_regMutex);
    try {
        return fn();
    } catch (const std::exception& e) {
        detail::keepFailureReason(e.what());
        return detail::ERROR_REGISTRY_IO_FAILED;
    }
}

struct Target {
    HKEY hive;
    std::vector<std::string> logical;
    std::vector<std::string> stored;
    // Index from wow64InsertIndex at which Wow6432Node was put into stored, or -1.
    int inserted;
    bool view32;
};

// The view comes from the 32 flag, else the 64 flag, else the parent handle, else the process's
// WOW64 state. The path joins the parent's logical path and the subkey, so the insertion is worked
// out on the full path: "Foo" under a 32-bit handle of HKLM\\Software is kept as
// Software\\Wow6432Node\\Foo.
Target targetOf(HKEY root, const std::string& subKey, REGSAM sam) {
    Target t;
    t.hive = hiveOf(root);
    if (sam & KEY_WOW64_32KEY) {
        t.view32 = true;
    } else if (sam & KEY_WOW64_64KEY) {
        t.view32 = false;
    } else if (!isPredefined(root)) {
        t.view32 = root->view32;
    } else {
        t.view32 = isWow64Process();
    }
    if (!isPredefined(root)) t.logical = root->logical;
    for (auto& part : splitKeyPath(subKey)) t.logical.push_back(std::move(part));
    t.inserted = wow64InsertIndex(t.hive, t.logical, t.view32);
    t.stored = t.logical;
    if (t.inserted >= 0) t.stored.insert(t.stored.begin() + t.inserted, "Wow6432Node");
    return t;
}

struct Walk {
    // Deepest key found; the hive row when not even the first part exists.
    int64_t id = 0;
    std::vector<std::string> storedNames;  // as kept, for the parts found
    size_t found = 0;                      // parts that exist
};

// Stops at the first missing part. found below stored.size() means the key is missing, and id is
// then its deepest existing ancestor, where creation starts.
Walk walk(sqlite3* db, const Target& t) {
    Walk w;
    w.id = hiveId(db, t.hive);
    for (const auto& part : t.stored) {
        const auto child = findChild(db, w.id, part);
        if (!child) break;
        w.id = child->id;
        w.storedNames.push_back(child->name);
        ++w.found;
    }
    return w;
}

LONG openOrCreate(HKEY root, const std::string& subKey, REGSAM sam, HKEY* result, bool create, bool* created) {
    // Outputs are cleared before any check, so every failure leaves a null handle and created
    // false.
    if (result) *result = nullptr;
    if (created) *created = false;
    if (!isValid(root)) return ERROR_INVALID_HANDLE;
    if (!result) return ERROR_INVALID_PARAMETER;
    sqlite3* db = machineDb();
    if (!isPredefined(root) && !keyExists(db, root->id)) return ERROR_KEY_DELETED;

    const Target t = targetOf(root, subKey, sam);
    for (const auto& part : splitKeyPath(subKey)) {
        if (utf16Length(part) > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    }
    // An open asking for write rights on a protected hive fails even when the key exists. A
    // read-only open may still succeed; only creating missing parts is refused (below).
    const bool protectedHive = isProtectedHive(t.hive) && !isElevated();
    if (protectedHive && wantsWrite(sam)) return ERROR_ACCESS_DENIED;

    Walk w = walk(db, t);
    if (w.found < t.stored.size()) {
        if (!create) return ERROR_FILE_NOT_FOUND;
        // Depth counts the stored path, so an inserted Wow6432Node counts toward the 512 levels.
        if (t.stored.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
        if (protectedHive) return ERROR_ACCESS_DENIED;
        // Creating below an opened key also needs KEY_CREATE_SUB_KEY on that handle; predefined
        // roots skip this check.
        if (!isPredefined(root) && !(root->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        w = inWriteTransaction([&](sqlite3* d) {
            // Under the write lock, parts that another connection made since the first walk are
            // reused, not inserted twice. Each new row's rowid becomes the parent of the next.
            Walk again = walk(d, t);  // another process may have created part of it
            for (size_t i = again.found; i < t.stored.size(); ++i) {
                Statement ins(d, "INSERT INTO reg_keys(parent, name) VALUES(?, ?)");
                ins.bind(1, again.id).bind(2, t.stored[i]).run();
                again.id = sqlite3_last_insert_rowid(d);
                again.storedNames.push_back(t.stored[i]);
            }
            again.found = t.stored.size();
            return again;
        });
        if (created) *created = true;
    }

    // The handle keeps the names as stored. Its logical path drops Wow6432Node at the same index,
    // so regViewPath shows HKLM\\Software\\Foo while regKeyPath shows
    // HKLM\\Software\\Wow6432Node\\Foo.
    auto* key = new RegKeyObject;
    key->hive = t.hive;
    key->id = w.id;
    key->stored = w.storedNames;
    key->logical = w.storedNames;
    if (t.inserted >= 0) key->logical.erase(key->logical.begin() + t.inserted);
    key->view32 = t.view32;
    // The view flags only chose the path; access keeps just the rights checkKey tests.
    key->access = sam & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    g_handles.insert(key);
    *result = key;
    return ERROR_SUCCESS;
}

// The checks every call on an open key makes: a valid handle, the right it
// needs, a key that still exists.
LONG checkKey(sqlite3* db, HKEY key, REGSAM needed, int64_t* id) {
    // Returns 0 on success, so callers test "if (rc)". A needed of 0 passes any open handle.
    // Predefined keys carry no access, so only the hive protection applies to them.
    if (!isValid(key)) return ERROR_INVALID_HANDLE;
    if (needed & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) {
        if (isProtectedHive(hiveOf(key)) && !isElevated()) return ERROR_ACCESS_DENIED;
    }
    if (!isPredefined(key) && (key->access & needed) != needed) return ERROR_ACCESS_DENIED;
    const auto found = keyIdOf(db, key);
    if (!found) return ERROR_KEY_DELETED;
    *id = *found;
    return ERROR_SUCCESS;
}

bool isStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// An upsert on (key_id, name). Each write gives the value a new random stamp, which lets
// regDeleteValueIfStamp delete it only if nobody has written it since the stamp was read.
LONG setRaw(HKEY key, const std::string& name, DWORD type, const uint8_t* data, size_t size) {
    sqlite3* db = machineDb();
    int64_t id = 0;
    if (const LONG rc = checkKey(db, key, KEY_SET_VALUE, &id)) return rc;
    if (utf16Length(name) > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    // A single statement, but inside inWriteTransaction it joins any transaction the caller
    // already has open.
    inWriteTransaction([&](sqlite3* d) {
        // Updating in place keeps the value's place in the enumeration order
        // and the spelling of its name, as Windows does.
        Statement st(d,
                     "INSERT INTO reg_values(key_id, name, type, data, stamp) VALUES(?, ?, ?, ?, random())"
                     " ON CONFLICT(key_id, name) DO UPDATE SET type = excluded.type, data = excluded.data,"
                     " stamp = excluded.stamp");
        st.bind(1, id).bind(2, name).bind(3, static_cast<int64_t>(type)).bindBlob(4, data, size).run();
        return 0;
    });
    return ERROR_SUCCESS;
}

LONG queryRaw(HKEY key, const std::string& name, DWORD* type, std::vector<uint8_t>* data) {
    sqlite3* db = machineDb();
    int64_t id = 0;
    if (const LONG rc = checkKey(db, key, KEY_QUERY_VALUE, &id)) return rc;
    Statement st(db, "SELECT type, data FROM reg_values WHERE key_id = ? AND name = ?");
    st.bind(1, id).bind(2, name);
    // A value that does not exist is ERROR_FILE_NOT_FOUND; null type or data are simply not
    // filled.
    if (!st.step()) return ERROR_FILE_NOT_FOUND;
    if (type) *type = static_cast<DWORD>(st.columnInt(0));
    if (data) *data = st.columnBlob(1);
    return ERROR_SUCCESS;
}

// Converts string data between the kept UTF-16LE and the ANSI code page,
// byte for byte including the zeros, as the A calls do.
std::vector<uint8_t> ansiToWide(const uint8_t* data, size_t size) {
    // Goes ANSI to UTF-8 to UTF-16LE, so string values are kept in one form whether an A or a W
    // call wrote them.
    const std::string utf8 = ansiToUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string wide = utf8ToUtf16le(utf8);
    return std::vector<uint8_t>(wide.begin(), wide.end());
}

std::vector<uint8_t> wideToAnsi(const std::vector<uint8_t>& data) {
    const std::string utf8 = utf16leToUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    const std::string ansi = utf8ToAnsi(utf8);
    return std::vector<uint8_t>(ansi.begin(), ansi.end());
}

// Checks run in order: the handle, the parent still existing, the hive protection, then whether
// the whole stored path exists.
LONG deleteKeyImpl(HKEY root, const std::string& subKey, REGSAM sam, bool tree) {
    if (!isValid(root)) return ERROR_INVALID_HANDLE;
    sqlite3* db = machineDb();
    if (!isPredefined(root) && !keyExists(db, root->id)) return ERROR_KEY_DELETED;
    const Target t = targetOf(root, subKey, sam);
    if (isProtectedHive(t.hive) && !isElevated()) return ERROR_ACCESS_DENIED;
    const Walk w = walk(db, t);
    if (w.found < t.stored.size()) return ERROR_FILE_NOT_FOUND;
    if (t.stored.empty()) {
        // A hive cannot go, and RegDeleteTree(hive, NULL) would empty it.
        return ERROR_ACCESS_DENIED;
    }
    // regDeleteKeyEx always removes the key. regDeleteTree with an empty subKey on an opened
    // handle clears the key's subtree and values but keeps the key itself.
    const bool removeKey = !tree || !subKey.empty() || isPredefined(root);
    // Only subkeys block a plain delete; values are deleted with the key.
    if (!tree && hasChildren(db, w.id)) return ERROR_ACCESS_DENIED;
    inWriteTransaction([&](sqlite3* d) {
        deleteSubtree(d, w.id, removeKey);
        return 0;
    });
    return ERROR_SUCCESS;
}

// The handle's subkeys of key id, read again when the database has changed
// since they were.
const std::vector<std::string>& subkeysFor(sqlite3* db, HKEY key, int64_t id) {
    SubkeyCache& cache = g_subkeyCaches[key];
    const int64_t version = dataVersion(db);
    const int64_t changes = sqlite3_total_changes64(db);
    if (cache.keyId != id || cache.dataVersion != version || cache.totalChanges != changes) {
        cache = SubkeyCache{id, version, changes, {}};
        Statement st(db, "SELECT name FROM reg_keys WHERE parent = ?");
        st.bind(1, id);
        while (st.step()) cache.subkeys.push_back(st.columnText(0));
        std::sort(cache.subkeys.begin(), cache.subkeys.end(),
                  [](const auto& a, const auto& b) { return icompare(a, b) < 0; });
    }
    return cache.subkeys;
}

}  // namespace

namespace detail {

// Opened keys have no hiveName, so they get "".
const char* hiveFullName(HKEY hive) { return isPredefined(hive) ? hive->hiveName : ""; }

}  // namespace detail

// Gives the path as the program sees it, without an inserted Wow6432Node. It takes the lock itself
// because it does not go through guarded.
std::string regViewPath(HKEY key) {
    std::lock_guard lock(g_regMutex);
    if (!isValid(key)) return {};
    if (isPredefined(key)) return key->hiveName;
    return joinKeyPath(key->hive->hiveName, key->logical);
}

std::string registryErrorText(LONG rc) {
    // E.g. "error 2". The kept reason is added only for the I/O failure code and only when one is
    // kept.
    std::string text = "error " + std::to_string(rc);
    if (rc == detail::ERROR_REGISTRY_IO_FAILED && *detail::lastFailureReason()) {
        text += std::string(": ") + detail::lastFailureReason();
    }
    return text;
}

LONG regCreateKeyEx(HKEY root, const std::string& subKey, REGSAM sam, HKEY* result, bool* created) {
    return guarded([&] { return openOrCreate(root, subKey, sam, result, true, created); });
}

LONG regOpenKeyEx(HKEY root, const std::string& subKey, REGSAM sam, HKEY* result) {
    return guarded([&] { return openOrCreate(root, subKey, sam, result, false, nullptr); });
}

LONG regCloseKey(HKEY key) {
    std::lock_guard lock(g_regMutex);
    // Closing a predefined key succeeds and does nothing.
    if (isPredefined(key)) return ERROR_SUCCESS;
    // An unknown or already closed handle fails here before delete, so a double close never frees
    // twice.
    if (!key || g_handles.erase(key) == 0) return ERROR_INVALID_HANDLE;
    g_subkeyCaches.erase(key);
    delete key;
    return ERROR_SUCCESS;
}

LONG regDeleteKeyEx(HKEY root, const std::string& subKey, REGSAM sam) {
    return guarded([&] { return deleteKeyImpl(root, subKey, sam, false); });
}

LONG regDeleteTree(HKEY root, const std::string& subKey, REGSAM sam) {
    return guarded([&] { return deleteKeyImpl(root, subKey, sam, true); });
}

// A null data with size 0 stores an empty value.
LONG regSetValueEx(HKEY key, const std::string& name, DWORD type, const uint8_t* data, DWORD size) {
    return guarded([&] {
        if (!isValid(key)) return ERROR_INVALID_HANDLE;
        if (!data && size) return ERROR_INVALID_PARAMETER;
        return setRaw(key, name, type, data, size);
    });
}

LONG regQueryValueEx(HKEY key, const std::string& name, DWORD* type, std::vector<uint8_t>* data) {
    return guarded([&] { return queryRaw(key, name, type, data); });
}

// With no buffer, only the size is reported. With a buffer that is too small, nothing is copied
// and *size gets the need: a 10-byte value with *size 8 gives ERROR_MORE_DATA and *size 10.
LONG regQueryValueEx(HKEY key, const std::string& name, DWORD* type, uint8_t* data, DWORD* size) {
    return guarded([&] {
        if (data && !size) return ERROR_INVALID_PARAMETER;
        std::vector<uint8_t> value;
        const LONG rc = queryRaw(key, name, type, &value);
        if (rc != ERROR_SUCCESS) return rc;
        const auto needed = static_cast<DWORD>(value.size());
        if (!data) {
            if (size) *size = needed;
            return ERROR_SUCCESS;
        }
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::copy(value.begin(), value.end(), data);
        *size = needed;
        return ERROR_SUCCESS;
    });
}

LONG regDeleteValue(HKEY key, const std::string& name) {
    return guarded([&] {
        sqlite3* db = machineDb();
        int64_t id = 0;
        if (const LONG rc = checkKey(db, key, KEY_SET_VALUE, &id)) return rc;
        Statement st(db, "DELETE FROM reg_values WHERE key_id = ? AND name = ?");
        st.bind(1, id).bind(2, name).run();
        // sqlite3_changes counts the rows of the last statement; 0 means no such value.
        return sqlite3_changes(db) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG regSetValueExA(HKEY key, const std::string& name, DWORD type, const uint8_t* data, DWORD size) {
    return guarded([&] {
        if (!isValid(key)) return ERROR_INVALID_HANDLE;
        if (!data && size) return ERROR_INVALID_PARAMETER;
        // Non-string types are stored byte for byte; string types are widened first, so W readers
        // see them unchanged.
        if (!isStringType(type)) return setRaw(key, name, type, data, size);
        const auto wide = ansiToWide(data, size);
        return setRaw(key, name, type, wide.data(), wide.size());
    });
}

LONG regQueryValueExA(HKEY key, const std::string& name, DWORD* type, std::vector<uint8_t>* data) {
    return guarded([&] {
        DWORD t = 0;
        std::vector<uint8_t> raw;
        const LONG rc = queryRaw(key, name, &t, &raw);
        if (rc != ERROR_SUCCESS) return rc;
        if (type) *type = t;
        // Only string types are narrowed back to the ANSI code page; other data is returned as
        // stored.
        if (data) *data = isStringType(t) ? wideToAnsi(raw) : raw;
        return ERROR_SUCCESS;
    });
}

LONG regOpenKeyExA(HKEY root, const std::string& ansiSubKey, REGSAM sam, HKEY* result) {
    // Only the subkey name is converted; it then goes the usual way.
    return regOpenKeyEx(root, ansiToUtf8(ansiSubKey), sam, result);
}

LONG regEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* type, uint8_t* data, DWORD* dataSize) {
    return guarded([&] {
        if (!name || !nameSize || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
        std::string utf8Name;
        DWORD t = 0;
        std::vector<uint8_t> raw;
        const LONG rc = regEnumValue(key, index, &utf8Name, &t, &raw);
        if (rc != ERROR_SUCCESS) return rc;
        const std::string ansiName = utf8ToAnsi(utf8Name);
        // *nameSize must leave room for the terminator: "Path" needs at least 5. On success it is
        // set to 4, without the terminator.
        if (ansiName.size() >= *nameSize) return ERROR_MORE_DATA;
        std::copy(ansiName.begin(), ansiName.end(), name);
        name[ansiName.size()] = '\0';
        *nameSize = static_cast<DWORD>(ansiName.size());
        if (type) *type = t;
        // With dataSize but no data, only the needed size is reported, after narrowing string
        // types.
        if (dataSize) {
            const std::vector<uint8_t> bytes = isStringType(t) ? wideToAnsi(raw) : raw;
            const auto needed = static_cast<DWORD>(bytes.size());
            if (data && *dataSize < needed) {
                *dataSize = needed;
                return ERROR_MORE_DATA;
            }
            if (data) std::copy(bytes.begin(), bytes.end(), data);
            *dataSize = needed;
        }
        return ERROR_SUCCESS;
    });
}

LONG regEnumKeyEx(HKEY key, DWORD index, std::string* name) {
    return guarded([&] {
        sqlite3* db = machineDb();
        int64_t id = 0;
        if (const LONG rc = checkKey(db, key, KEY_ENUMERATE_SUB_KEYS, &id)) return rc;
        const std::vector<std::string>& subkeys = subkeysFor(db, key, id);
        // Indexes into the sorted list; an index at or past the count ends the walk.
        if (index >= subkeys.size()) return ERROR_NO_MORE_ITEMS;
        if (name) *name = subkeys[index];
        return ERROR_SUCCESS;
    });
}

LONG regEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::vector<uint8_t>* data) {
    return guarded([&] {
        sqlite3* db = machineDb();
        int64_t id = 0;
        if (const LONG rc = checkKey(db, key, KEY_QUERY_VALUE, &id)) return rc;
        // A program walks the values by index 0, 1, 2...: while nothing in
        // the database changed, the next index continues after the value the
        // last call found, instead of counting from the first value again
        // (which made reading a key of n values take n*n steps).
        const int64_t version = dataVersion(db);
        const int64_t changes = sqlite3_total_changes64(db);
        // Resuming needs the same key id, the index right after the last one returned, and no
        // change in the database. The cursor is global, so interleaving walks of two keys falls
        // back to OFFSET, which gives the same rows.
        const bool resume = index > 0 && g_valueCursor.keyId == id && g_valueCursor.nextIndex == index &&
                            g_valueCursor.dataVersion == version && g_valueCursor.changes == changes;
        // Values come in rowid order; an upsert keeps the rowid, so a rewritten value keeps its
        // place.
        Statement st(db, resume ? "SELECT rowid, name, type, data FROM reg_values WHERE key_id = ? AND rowid > ?"
                                  " ORDER BY rowid LIMIT 1"
                                : "SELECT rowid, name, type, data FROM reg_values WHERE key_id = ?"
                                  " ORDER BY rowid LIMIT 1 OFFSET ?");
        // E.g. if index 3 returned rowid 57, index 4 binds 57 and takes the first rowid above it
        // instead of skipping 4 rows.
        st.bind(1, id).bind(2, resume ? g_valueCursor.lastRowid : static_cast<int64_t>(index));
        if (!st.step()) return ERROR_NO_MORE_ITEMS;
        // Updated only when a value is found; ERROR_NO_MORE_ITEMS leaves the old cursor.
        g_valueCursor = ValueCursor{id, index + 1, st.columnInt(0), version, changes};
        if (name) *name = st.columnText(1);
        if (type) *type = static_cast<DWORD>(st.columnInt(2));
        if (data) *data = st.columnBlob(3);
        return ERROR_SUCCESS;
    });
}

LONG regQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* values) {
    return guarded([&] {
        sqlite3* db = machineDb();
        int64_t id = 0;
        // needed 0: any open handle may ask for counts.
        if (const LONG rc = checkKey(db, key, 0, &id)) return rc;
        if (subKeys) {
            Statement st(db, "SELECT COUNT(*) FROM reg_keys WHERE parent = ?");
            st.bind(1, id);
            // COUNT(*) always yields one row, so the step's result is not checked.
            st.step();
            *subKeys = static_cast<DWORD>(st.columnInt(0));
        }
        if (values) {
            Statement st(db, "SELECT COUNT(*) FROM reg_values WHERE key_id = ?");
            st.bind(1, id);
            st.step();
            *values = static_cast<DWORD>(st.columnInt(0));
        }
        return ERROR_SUCCESS;
    });
}

LONG regQueryInfoKeyA(HKEY key, DWORD* subKeys, RegValueInfo* info) {
    return guarded([&] {
        // Checks the handle and fills the subkey count first. The recursive lock allows the nested
        // guarded call.
        if (const LONG rc = regQueryInfoKey(key, subKeys, nullptr)) return rc;
        if (!info) return ERROR_SUCCESS;
        *info = {};
        const unsigned codePage = ansiCodePage();
        int64_t id = 0;
        if (const LONG rc = checkKey(machineDb(), key, 0, &id)) return rc;
        Statement st(machineDb(), "SELECT name, length(data) FROM reg_values WHERE key_id = ?");
        st.bind(1, id);
        // values is counted again here. Name lengths are measured in bytes of the ANSI code page,
        // and maxValueLen in bytes as stored.
        while (st.step()) {
            ++info->values;
            const auto nameLen = static_cast<DWORD>(utf8ToCodePage(codePage, st.columnText(0)).size());
            info->maxValueNameLen = std::max(info->maxValueNameLen, nameLen);
            info->maxValueLen = std::max(info->maxValueLen, static_cast<DWORD>(st.columnInt(1)));
        }
        return ERROR_SUCCESS;
    });
}

std::string regKeyPath(HKEY key) {
    std::lock_guard lock(g_regMutex);
    if (!isValid(key)) return {};
    if (isPredefined(key)) return key->hiveName;
    // Unlike regViewPath, gives the path as stored, including any Wow6432Node.
    return joinKeyPath(key->hive->hiveName, key->stored);
}

LONG regSetString(HKEY key, const std::string& name, const std::string& utf8, DWORD type) {
    if (!isStringType(type)) return ERROR_UNSUPPORTED_TYPE;
    std::vector<uint8_t> wide = regStringData(utf8);
    // regStringData already ends with one zero unit. A nonempty list gets a second, so "a" as
    // REG_MULTI_SZ is kept as 6 bytes. An empty list stays at 2.
    if (type == REG_MULTI_SZ && !utf8.empty()) wide.insert(wide.end(), 2, 0);  // the list ends with an empty string
    return regSetValueEx(key, name, type, wide.data(), static_cast<DWORD>(wide.size()));
}

LONG regGetString(HKEY key, const std::string& name, std::string* utf8) {
    DWORD type = 0;
    std::vector<uint8_t> data;
    const LONG rc = regQueryValueEx(key, name, &type, &data);
    if (rc != ERROR_SUCCESS) return rc;
    if (!isStringType(type)) return ERROR_UNSUPPORTED_TYPE;
    // An odd final byte cannot form a UTF-16 unit and is dropped.
    if (data.size() % 2) data.pop_back();
    // Drop the terminating zeros (one for a string, two for a list).
    while (data.size() >= 2 && data[data.size() - 1] == 0 && data[data.size() - 2] == 0) {
        // A single string loses one zero unit, a list every trailing one: "ab" stored as 6 bytes
        // becomes 4 bytes, then "ab".
        data.resize(data.size() - 2);
        if (type != REG_MULTI_SZ) break;
    }
    std::string text = utf16leToUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (type != REG_MULTI_SZ) text = text.substr(0, text.find('\0'));  // as the C string a program reads
    if (utf8) *utf8 = text;
    return ERROR_SUCCESS;
}

LONG regSetDword(HKEY key, const std::string& name, uint32_t value) {
    const std::vector<uint8_t> bytes = regDwordData(value);
    // 4 bytes, lowest first.
    return regSetValueEx(key, name, REG_DWORD, bytes.data(), 4);
}

LONG regGetDword(HKEY key, const std::string& name, uint32_t* value) {
    DWORD type = 0;
    std::vector<uint8_t> data;
    const LONG rc = regQueryValueEx(key, name, &type, &data);
    if (rc != ERROR_SUCCESS) return rc;
    // Extra bytes beyond the first 4 are ignored.
    if (type != REG_DWORD || data.size() < 4) return ERROR_UNSUPPORTED_TYPE;
    if (value) *value = regDwordOf(data);
    return ERROR_SUCCESS;
}

LONG regEnumValues(HKEY key, std::vector<RegValue>* values) {
    // Consecutive indices make each regEnumValue call take the resume path. Results are appended
    // to *values, which is not cleared. On an error the values read so far stay in it.
    for (DWORD i = 0;; ++i) {
        RegValue v;
        const LONG rc = regEnumValue(key, i, &v.name, &v.type, &v.data);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        values->push_back(std::move(v));
    }
}

LONG regEnumSubkeys(HKEY key, std::vector<std::string>* names) {
    // The first regEnumKeyEx call reads and sorts the list; the later ones index into the cached
    // copy.
    for (DWORD i = 0;; ++i) {
        std::string name;
        const LONG rc = regEnumKeyEx(key, i, &name);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        names->push_back(std::move(name));
    }
}

std::vector<uint8_t> regStringData(const std::string& utf8) {
    const std::string wide = utf8ToUtf16le(utf8);
    std::vector<uint8_t> data(wide.begin(), wide.end());
    // One zero UTF-16 unit as terminator.
    data.insert(data.end(), 2, 0);
    return data;
}

namespace {
// Lowest byte first: 0x12345678 in 4 bytes gives 78 56 34 12.
std::vector<uint8_t> lowestFirst(uint64_t value, size_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(value >> (8 * i));
    return data;
}
uint64_t numberOf(const std::vector<uint8_t>& data, size_t bytes) {
    uint64_t value = 0;
    // Reads only the first bytes entries and builds the value from the highest down. The caller
    // must give at least that many; regGetDword checks.
    for (size_t i = bytes; i-- > 0;) value = (value << 8) | data[i];
    return value;
}
}  // namespace

std::vector<uint8_t> regDwordData(uint32_t value) { return lowestFirst(value, 4); }
std::vector<uint8_t> regQwordData(uint64_t value) { return lowestFirst(value, 8); }
uint32_t regDwordOf(const std::vector<uint8_t>& data) { return static_cast<uint32_t>(numberOf(data, 4)); }
uint64_t regQwordOf(const std::vector<uint8_t>& data) { return numberOf(data, 8); }

namespace detail {

// Reads the random stamp the last write set, to pass later to regDeleteValueIfStamp.
LONG regValueStamp(HKEY key, const std::string& name, int64_t* stamp) {
    return guarded([&] {
        sqlite3* db = machineDb();
        int64_t id = 0;
        if (const LONG rc = checkKey(db, key, KEY_QUERY_VALUE, &id)) return rc;
        Statement st(db, "SELECT stamp FROM reg_values WHERE key_id = ? AND name = ?");
        st.bind(1, id).bind(2, name);
        if (!st.step()) return ERROR_FILE_NOT_FOUND;
        if (stamp) *stamp = st.columnInt(0);
        return ERROR_SUCCESS;
    });
}

LONG regDeleteValueIfStamp(HKEY key, const std::string& name, int64_t stamp) {
    return guarded([&] {
        sqlite3* db = machineDb();
        int64_t id = 0;
        if (const LONG rc = checkKey(db, key, KEY_SET_VALUE, &id)) return rc;
        // A value written again since the stamp was read has a new stamp and is kept. That gives
        // ERROR_FILE_NOT_FOUND, the same as a missing value.
        Statement st(db, "DELETE FROM reg_values WHERE key_id = ? AND name = ? AND stamp = ?");
        st.bind(1, id).bind(2, name).bind(3, stamp).run();
        return sqlite3_changes(db) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

}  // namespace detail

HKEY parseRootName(const std::string& name) {
    // Matching ignores case and takes full or short names; an unknown name gives nullptr. No lock
    // is needed because only the static objects are involved.
    static const std::pair<const char*, HKEY> names[] = {
        {"HKEY_LOCAL_MACHINE", &g_localMachine},
        {"HKLM", &g_localMachine},
        {"HKEY_CURRENT_USER", &g_currentUser},
        {"HKCU", &g_currentUser},
        {"HKEY_CLASSES_ROOT", &g_classesRoot},
        {"HKCR", &g_classesRoot},
        {"HKEY_USERS", &g_users},
        {"HKU", &g_users},
        {"HKEY_CURRENT_CONFIG", &g_currentConfig},
        {"HKCC", &g_currentConfig},
    };
    for (const auto& [n, key] : names) {
        if (iequals(n, name)) return key;
    }
    return nullptr;
}

}  // namespace simwin
