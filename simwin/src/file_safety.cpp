// Folders a program keeps for itself, and the leftovers of interrupted writes.
#include "simwin/file_safety.h"

#include "simwin/paths.h"
#include "simwin/text.h"

#include <sys/stat.h>
#include <unistd.h>

namespace simwin {

PrivateFolder preparePrivateFolder(const std::string& windowsPath) {
    const std::string host = toHostPath(windowsPath);
    if (host.empty()) return PrivateFolder::Failed;
    const uid_t me = ::geteuid();
    struct stat link {};
    if (::lstat(host.c_str(), &link) != 0) {
        return ::mkdir(host.c_str(), 0700) == 0 ? PrivateFolder::Ready : PrivateFolder::Failed;
    }
    struct stat folder {};
    if (::stat(host.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return PrivateFolder::NotAFolder;
    // Whoever owns a link can point it elsewhere later.
    if (folder.st_uid != me || (S_ISLNK(link.st_mode) && link.st_uid != me)) return PrivateFolder::OwnedByAnother;
    if ((folder.st_mode & 07777) != 0700 && ::chmod(host.c_str(), 0700) != 0) return PrivateFolder::Failed;
    return PrivateFolder::Ready;
}

int removeAtomicWriteLeftoversOf(const std::string& windowsPath) {
    return removeAtomicWriteLeftovers(toHostPath(windowsPath));
}

}  // namespace simwin
