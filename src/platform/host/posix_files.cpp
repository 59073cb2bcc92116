// host.h's file calls on the POSIX systems, and in the WebAssembly build on its emulation of
// them (the capture tool under Node writes the real files).
#include "platform/host/host.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Keeps the trailing slash, so a relative link target can be appended directly: "/a/b" gives
// "/a/", and a bare name gives an empty string.
std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A new file gets the permissions the user's file mode mask leaves.
int NewFilePermissions()
{
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // result is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<int>(0666 & ~mask);
}

}  // namespace

// Resolves only the last component's links, one hop at a time. A missing file or a non-link ends
// the walk and is returned as reached; 40 hops bound a loop of links.
std::string HostFollowLinks(const std::string& path)
{
    std::string followed = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(followed.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return followed;
        // One byte more than the reported length: a result that fills the buffer may have been cut
        // short, so it is not followed. Links that report size 0 get 4096.
        std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1);
        const ssize_t length = readlink(followed.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<size_t>(length) >= link.size())
            return followed;
        const std::string named(link.data(), static_cast<size_t>(length));
        // A relative target counts from the link's own folder: "/a/b" naming "c/d" becomes
        // "/a/c/d".
        followed = named[0] == '/' ? named : Folder(followed) + named;
    }
    return followed;
}

// stat follows links, so a link to nothing counts as Missing, the one failure that leaves `why`
// unset.
HostPlace HostLookAt(const std::string& path)
{
    HostPlace place;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            place.why = std::strerror(errno);
        place.kind = errno == ENOENT ? HostPlaceKind::Missing : HostPlaceKind::Other;
        return place;
    }
    place.kind = S_ISREG(info.st_mode)    ? HostPlaceKind::Regular
                 : S_ISDIR(info.st_mode)  ? HostPlaceKind::Directory
                 : S_ISCHR(info.st_mode)  ? HostPlaceKind::Device
                 : S_ISBLK(info.st_mode)  ? HostPlaceKind::Device
                 : S_ISFIFO(info.st_mode) ? HostPlaceKind::Pipe
                                          : HostPlaceKind::Other;
    place.owned = info.st_uid == geteuid();
    place.writable = access(path.c_str(), W_OK) == 0;
    if (!place.writable)
        place.why = std::strerror(errno);
    place.permissions = static_cast<int>(info.st_mode & 07777);
    return place;
}

bool HostCreateNew(const std::string& path, bool& taken, std::string& why)
{
    taken = false;
    // O_EXCL makes the test and the creation one step, so of two programs only one gets the name.
    // The file is left empty and closed.
    const int descriptor =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        taken = errno == EEXIST;
        why = std::strerror(errno);
        return false;
    }
    close(descriptor);
    return true;
}

// Returns the descriptor a path stands for, or -1. Names are compared before each hop, because
// /dev/stdout and the /proc/self/fd entries are often links themselves, and following them would
// lose the number.
int HostDescriptorNamed(const std::string& path)
{
    std::string followed = path;
    for (int hops = 0; hops < 40; ++hops) {
        for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
            const size_t length = std::strlen(folder);
            // The rest must be one to five digits, which keeps stoi in range: "/dev/fd/12" gives
            // 12. Whether that descriptor is open is not checked.
            if (followed.compare(0, length, folder) == 0 && followed.size() > length &&
                followed.find_first_not_of("0123456789", length) == std::string::npos &&
                followed.size() - length < 6)
                return std::stoi(followed.substr(length));
        }
        if (followed == "/dev/stdout")
            return STDOUT_FILENO;
        if (followed == "/dev/stderr")
            return STDERR_FILENO;
        struct stat info {};
        if (lstat(followed.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return -1;
        std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1);
        const ssize_t length = readlink(followed.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<size_t>(length) >= link.size())
            return -1;
        const std::string named(link.data(), static_cast<size_t>(length));
        followed = named[0] == '/' ? named : Folder(followed) + named;
    }
    return -1;
}

// The stream owns a duplicate numbered 3 or above, so closing it leaves the caller's descriptor
// open and never occupies a standard stream's slot.
std::FILE* HostOpenDescriptor(int descriptor, std::string& why)
{
    const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    std::FILE* stream = copy >= 0 ? fdopen(copy, "wb") : nullptr;
    if (stream == nullptr) {
        why = std::strerror(errno);
        if (copy >= 0)
            close(copy);
    }
    return stream;
}

std::FILE* HostOpenToWrite(const std::string& path, std::string& why)
{
    // Neither creates nor truncates: the path must already exist, and fdopen's "wb" does not empty
    // it either.
    const int descriptor = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    std::FILE* stream = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (stream == nullptr) {
        why = std::strerror(errno);
        if (descriptor >= 0)
            close(descriptor);
    }
    return stream;
}

// `folder` is joined as it stands, so it is empty or ends in a slash. "out/" makes a name of 21
// characters and needs a buffer of at least 22, with the final zero.
std::FILE* HostCreateTemporary(const std::string& folder, char* temporary, size_t temporary_size, std::string& why)
{
    std::string pattern = folder + ".spincloud-XXXXXX";
    if (pattern.size() >= temporary_size) {
        why = std::strerror(ENAMETOOLONG);
        return nullptr;
    }
    HostHoldSignals(true);  // a signal sees the name whole or not at all
    const int descriptor = mkstemp(pattern.data());
    if (descriptor >= 0)
        std::memcpy(temporary, pattern.c_str(), pattern.size() + 1);
    // Saved before the signals are released, since a handler that was waiting may run then and
    // change errno.
    const int error = errno;
    HostHoldSignals(false);
    if (descriptor < 0) {
        why = std::strerror(error);
        return nullptr;
    }
    std::FILE* stream = fdopen(descriptor, "wb");
    if (stream == nullptr) {
        why = std::strerror(errno);
        close(descriptor);
        unlink(pattern.c_str());
        // The file is already gone, so the name is cleared to leave nothing for a later cleanup to
        // remove.
        temporary[0] = '\0';
    }
    return stream;
}

// mkstemp creates files readable and writable by their owner alone, so the wanted bits are set
// here; a negative value asks for those of an ordinary new file.
void HostSetPermissions(std::FILE* file, int permissions)
{
    fchmod(fileno(file), static_cast<mode_t>(permissions >= 0 ? permissions : NewFilePermissions()));
}

// fclose writes out what is still buffered, so a full disk may show only here. The stream is gone
// even on failure.
bool HostClose(std::FILE* file, std::string& why)
{
    if (std::fclose(file) == 0)
        return true;
    why = std::strerror(errno);
    return false;
}

// rename swaps the file in as one step, within one file system only. On failure the temporary file
// remains for the caller to remove.
bool HostReplace(const char* temporary, const std::string& place, std::string& why)
{
    if (std::rename(temporary, place.c_str()) == 0)
        return true;
    why = std::strerror(errno);
    return false;
}

void HostRemove(const char* name) { unlink(name); }

// Calls come in pairs on one thread and do not nest: a second hold would overwrite `before` with
// the full mask, and the release would then leave signals blocked.
void HostHoldSignals(bool hold)
{
    static thread_local sigset_t before;
    if (hold) {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
    } else {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}
