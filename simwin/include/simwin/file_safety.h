// Folders and files a program keeps for itself: made so that no other user
// can read or change them, and cleared of what an interrupted write left.
#pragma once

#include <string>

namespace simwin {

enum class PrivateFolder {
    Ready,           // exists now, a folder of this user that only this user can use
    OwnedByAnother,  // a folder (or a link to one) that another user owns: left alone
    NotAFolder,      // something else has the name: left alone
    Failed,          // could not be made or restricted
};

// Makes sure windowsPath is a folder only this user may use: one that is
// missing is created with mode 0700; an existing one of this user is set to
// 0700 (whoever made it may have left it open to everyone); one that another
// user owns is refused, since what the program keeps there would be theirs
// to read and change. A link counts only when it and its folder are this
// user's.
PrivateFolder preparePrivateFolder(const std::string& windowsPath);

// Removes what writes of the file at windowsPath that were killed half-way
// left behind (writeFileAtomic's temporaries that no live writer holds);
// returns how many went.
int removeAtomicWriteLeftoversOf(const std::string& windowsPath);

}  // namespace simwin
