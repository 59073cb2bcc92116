#include "platform/recording/output_file.h"

#include "platform/host/host.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// The temporary files still open, for a program that ends at once (a signal): fixed buffers
// that a signal handler reads. A slot is free, claimed while its name is written, or open.
struct PendingTemporary {
    std::atomic<int> state{0};
    char name[4096] = {};
};

namespace {

enum SlotState : int { SlotFree, SlotClaimed, SlotOpen };
constexpr int PendingSlots = 8;  // a recording, a screenshot beside it, and room to spare
PendingTemporary Pending[PendingSlots];

PendingTemporary* ClaimSlot()
{
    for (PendingTemporary& slot : Pending) {
        int expected = SlotFree;
        if (slot.state.compare_exchange_strong(expected, SlotClaimed))
            return &slot;
    }
    return nullptr;
}

// A path as a message shows it: control characters as '?'.
std::string Printable(const std::string& text)
{
    std::string shown = text;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void RemoveUnfinishedFiles()
{
    for (PendingTemporary& slot : Pending)
        if (slot.state.load() == SlotOpen) {
            HostRemove(slot.name);
            slot.state.store(SlotFree);
        }
}

OutputFile::~OutputFile() { Abandon(); }

std::string OutputFile::Problem(const std::string& what) const
{
    return "cannot write " + (path_ == "-" ? std::string("standard output") : Printable(path_)) + ": " + what;
}

bool OutputFile::Open(const std::string& path, std::string& error)
{
    path_ = path;
    if (path == "-") {
        stream_ = stdout;
        return true;
    }
    target_ = HostFollowLinks(path);
    const HostPlace place = HostLookAt(target_);
    if (place.kind == HostPlaceKind::Directory) {
        error = Problem(std::strerror(EISDIR));
        return false;
    }
    std::string why;
    if (place.kind == HostPlaceKind::Device || place.kind == HostPlaceKind::Pipe) {
        // A device or a named pipe takes the pictures as they come; there is nothing to rename.
        stream_ = HostOpenToWrite(target_, why);
        if (stream_ == nullptr)
            error = Problem(why);
        return stream_ != nullptr;
    }
    if (place.kind != HostPlaceKind::Missing && !place.writable) {
        error = Problem(place.why);
        return false;
    }

    // A short name in the same folder: the rename stays on one file system, and a name as
    // long as the system allows is still one when it is the output's.
    slot_ = ClaimSlot();
    if (slot_ == nullptr) {
        error = Problem("too many files open at once");
        return false;
    }
    stream_ = HostCreateTemporary(Folder(target_), slot_->name, sizeof slot_->name, why);
    if (stream_ == nullptr) {
        slot_->state.store(SlotFree);
        slot_ = nullptr;
        error = Problem(why);
        return false;
    }
    slot_->state.store(SlotOpen);
    static const bool registered = std::atexit(RemoveUnfinishedFiles) == 0;  // an end not through the services
    (void)registered;
    HostSetPermissions(stream_, -1);  // the temporary is private; the output gets a new file's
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
    std::string why;
    const bool closed = HostClose(stream_, why);
    stream_ = nullptr;
    if (!closed || (slot_ != nullptr && !HostReplace(slot_->name, target_, why))) {
        error = Problem(why);
        Abandon();
        return false;
    }
    if (slot_ != nullptr) {
        slot_->state.store(SlotFree);
        slot_ = nullptr;
    }
    return true;
}

void OutputFile::Abandon()
{
    if (stream_ != nullptr && stream_ != stdout) {
        std::string ignored;
        HostClose(stream_, ignored);
    }
    stream_ = nullptr;
    if (slot_ != nullptr) {
        HostRemove(slot_->name);
        slot_->state.store(SlotFree);
        slot_ = nullptr;
    }
}
