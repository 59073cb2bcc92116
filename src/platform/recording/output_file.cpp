#include "platform/recording/output_file.h"

#include "platform/host/host.h"
#include "platform/printable.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The temporary file still open when the program ends (a break, a failure elsewhere, a
// signal): a fixed buffer, read by the signal handlers.
char PendingTemporary[4096];

void RemovePendingTemporary()
{
    if (PendingTemporary[0] != '\0')
        unlink(PendingTemporary);
}

// mkstemp makes the file private; the output gets the permissions of any new file.
mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}


std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What `path` names once its links are followed, whether that exists or not; a loop is left
// for the open to report.
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1);
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<size_t>(length) >= link.size())
            return path;
        const std::string named(link.data(), static_cast<size_t>(length));
        path = named[0] == '/' ? named : Folder(path) + named;
    }
    return path;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

std::string OutputFile::Problem(const std::string& what) const
{
    // A path keeps its bytes past ASCII: a name in UTF-8 shows as it is.
    const std::string shown = path_ == "-" ? "standard output" : Printable(path_, std::string_view::npos, false);
    return "cannot write " + shown + ": " + what;
}

bool OutputFile::Open(const std::string& path, std::string& error)
{
    path_ = path;
    if (path == "-") {
        stream_ = stdout;
        return true;
    }
    target_ = FollowLinks(path);
    struct stat info {};
    if (stat(target_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = Problem(std::strerror(EISDIR));
        return false;
    }
    if (lstat(target_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        // A device or a named pipe takes the pictures as they come; there is nothing to rename.
        const int descriptor = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        stream_ = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
        if (stream_ == nullptr) {
            error = Problem(std::strerror(errno));
            if (descriptor >= 0)
                close(descriptor);
            return false;
        }
        return true;
    }
    if (lstat(target_.c_str(), &info) == 0 && access(target_.c_str(), W_OK) != 0) {
        error = Problem(std::strerror(errno));
        return false;
    }

    // A short name in the same folder: the rename stays on one file system, and a name as
    // long as the system allows is still one when it is the output's.
    std::string pattern = Folder(target_) + ".spincloud-XXXXXX";
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);  // a signal sees the name whole or not at all
    const int descriptor = mkstemp(pattern.data());
    const bool fits = pattern.size() < sizeof PendingTemporary;
    if (descriptor >= 0 && fits)
        std::memcpy(PendingTemporary, pattern.c_str(), pattern.size() + 1);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (descriptor < 0 || !fits) {
        error = Problem(std::strerror(descriptor < 0 ? errno : ENAMETOOLONG));
        if (descriptor >= 0) {
            close(descriptor);
            unlink(pattern.c_str());
        }
        return false;
    }
    stream_ = fdopen(descriptor, "wb");
    if (stream_ == nullptr) {
        error = Problem(std::strerror(errno));
        close(descriptor);
        unlink(pattern.c_str());
        PendingTemporary[0] = '\0';
        return false;
    }
    fchmod(descriptor, 0666 & ~CurrentUmask());
    temporary_ = pattern;
    static const bool registered = std::atexit(RemovePendingTemporary) == 0;
    (void)registered;
    return true;
}

bool OutputFile::Write(const void* data, size_t size, std::string& error)
{
    if (std::fwrite(data, 1, size, stream_) == size)
        return true;
    error = Problem(std::strerror(errno));
    return false;
}

bool OutputFile::Commit(std::string& error)
{
    if (std::fflush(stream_) != 0) {
        error = Problem(std::strerror(errno));
        return false;
    }
    if (stream_ == stdout)
        return true;
    const int closed = std::fclose(stream_);
    stream_ = nullptr;
    if (closed != 0 || (!temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0)) {
        error = Problem(std::strerror(errno));
        Abandon();
        return false;
    }
    temporary_.clear();
    PendingTemporary[0] = '\0';
    return true;
}

void OutputFile::Abandon()
{
    if (stream_ != nullptr && stream_ != stdout)
        std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
        PendingTemporary[0] = '\0';
    }
}

namespace {

// Prepared before any signal comes: the handler only writes, removes and exits.
std::vector<std::string> SignalLines;
std::string BreakLine = "^C\n";
int BreakOutput = STDOUT_FILENO;

void WriteAll(int descriptor, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

extern "C" void EndAtOnce(int signal_number)
{
    RemovePendingTemporary();
    if (signal_number == SIGINT) {
        WriteAll(BreakOutput, BreakLine);
        _exit(255);
    }
    WriteAll(STDERR_FILENO, SignalLines[static_cast<size_t>(signal_number)]);
    _exit(128 + signal_number);
}

extern "C" void EndAsInAPipeline(int signal_number)
{
    RemovePendingTemporary();
    signal(signal_number, SIG_DFL);
    raise(signal_number);  // delivered as the handler returns
}

bool IgnoredNow(int signal_number)
{
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

void CatchAtOnce(int signal_number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);  // one signal's handler at a time
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

void EndAtOnceOnSignals(const char* program, bool data_on_standard_output)
{
    BreakOutput = data_on_standard_output ? STDERR_FILENO : STDOUT_FILENO;
    std::vector<int> ending = HostEndingSignals();
    int most = SIGINT;
    for (int signal_number : ending)
        most = std::max(most, signal_number);
    SignalLines.assign(static_cast<size_t>(most) + 1, std::string());
    for (int signal_number : ending)
        SignalLines[static_cast<size_t>(signal_number)] = std::string(program) + ": ended by signal " +
                                                          std::to_string(signal_number) + " (" +
                                                          strsignal(signal_number) + ")\n";
    signal(SIGXFSZ, SIG_IGN);
    CatchAtOnce(SIGINT, EndAtOnce);
    for (int signal_number : ending) {
        if (signal_number == SIGXFSZ || IgnoredNow(signal_number))
            continue;
        CatchAtOnce(signal_number, signal_number == SIGPIPE ? EndAsInAPipeline : EndAtOnce);
    }
}
