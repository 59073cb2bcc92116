#include "platform/recording/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file still open when the program ends (a break, a failure elsewhere).
std::string PendingTemporary;

void RemovePendingTemporary()
{
    if (!PendingTemporary.empty())
        unlink(PendingTemporary.c_str());
}

// mkstemp makes the file private; the output gets the permissions of any new file.
mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

std::string OutputFile::Problem(const std::string& what) const
{
    return "cannot write " + (path_ == "-" ? std::string("standard output") : path_) + ": " + what;
}

bool OutputFile::Open(const std::string& path, std::string& error)
{
    path_ = path;
    if (path == "-") {
        stream_ = stdout;
        return true;
    }
    std::string pattern = path + ".XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        error = Problem(std::strerror(errno));
        return false;
    }
    stream_ = fdopen(descriptor, "wb");
    if (stream_ == nullptr) {
        error = Problem(std::strerror(errno));
        close(descriptor);
        unlink(pattern.c_str());
        return false;
    }
    fchmod(descriptor, 0666 & ~CurrentUmask());
    temporary_ = pattern;
    static const bool registered = std::atexit(RemovePendingTemporary) == 0;
    (void)registered;
    PendingTemporary = temporary_;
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
    if (closed != 0 || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = Problem(std::strerror(errno));
        Abandon();
        return false;
    }
    temporary_.clear();
    PendingTemporary.clear();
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
        PendingTemporary.clear();
    }
}
