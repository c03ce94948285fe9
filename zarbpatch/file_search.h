// File search and version comparison of ZarbPatch (its FileLib and Drives):
// collecting the files that match name patterns in a folder tree, finding
// the first file of a name below a folder, the folder-name test both share,
// comparing dotted versions and telling fixed drives.
//
// The searches ignore every error while they run (a folder that cannot be
// listed adds nothing) and let pending window events through after each
// directory entry (FindFiles) or each subfolder (FindFileInTree).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zarbpatch {

// FindFiles' result: full paths in the order added; a path whose key (the
// path, compared without regard to case) is already there is not added again.
class PathCollection {
public:
    void Add(const std::string& path);
    long Count() const { return static_cast<long>(items_.size()); }
    const std::string& Item(long index) const { return items_.at(static_cast<size_t>(index)); }
    std::vector<std::string>::const_iterator begin() const { return items_.begin(); }
    std::vector<std::string>::const_iterator end() const { return items_.end(); }
    const std::vector<std::string>& Items() const { return items_; }

private:
    struct KeyLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::vector<std::string> items_;
    std::set<std::string, KeyLess> keys_;
};

// Every file below folder (subfolders too with recurse) whose name matches
// one of the patterns (separated by ";"): the folder's own matches pattern
// by pattern, then depth first those of its subfolders in listing order.
// Hidden and system files are never found, hidden and system folders never
// searched; $...$ folders and paths holding "ServicePackFiles\i386" (in that
// case) are skipped.
PathCollection FindFiles(const std::string& folder, const std::string& patterns, bool recurse);

// The first file below root whose name matches fileName (wildcards
// allowed): root's own match first, then depth first through its subfolders
// (hidden and system ones included, but not $...$ folders nor paths holding
// "system32\dllcache" or "ServicePackFiles\i386" in that case). Empty text
// when there is none.
std::string FindFileInTree(const std::string& root, const std::string& fileName, bool recurse);

// False for a folder name that begins and ends with "$" ("$" itself
// included), true otherwise.
bool IsNotDollarFolder(const std::string& name);

// 0 when equal, 1 when first is the greater, 2 when second is. Parts are
// compared as numbers (their integer part); when the shorter version's parts
// all equal, the one with more parts is the greater. A compared part that is
// no number raises "Type mismatch" (13); parts never compared are not read.
int16_t CompareVersions(const std::string& first, const std::string& second);

// True exactly when the drive root ("C:\") is a fixed disk.
bool IsFixedDrive(const std::string& root);

}  // namespace zarbpatch
