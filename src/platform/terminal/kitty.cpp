// The kitty graphics protocol: the picture is image 1 in placement 1. Kitty itself (0.20 and
// later) is sent it whole once and then, when the page changed, only the rectangle of pixels
// that changed, written over the image's frame in place; other terminals get it whole again,
// which replaces the one shown. Through shared memory where the terminal answered that it
// reads it (a few dozen bytes of codes a picture), otherwise in the escape codes themselves,
// zlib-compressed and in base64; kitty's rectangles through files of the program's own where it
// reads them (below). A text row stays free below the picture for the status line; kitty draws
// images over text, so while the help is written over its cells the picture is taken off.
#include "platform/terminal/kitty.h"

#include "platform/services/page.h"
#include "platform/terminal/pixels.h"
#include "platform/terminal/terminal_encoder.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef SPINCLOUD_KITTY_ZLIB
#include <zlib.h>
#endif

void AppendBase64(const unsigned char* bytes, size_t size, std::string& out)
{
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.reserve(out.size() + (size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < size; i += 3) {
        const unsigned v = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8 | bytes[i + 2];
        out += Digits[v >> 18];
        out += Digits[v >> 12 & 63];
        out += Digits[v >> 6 & 63];
        out += Digits[v & 63];
    }
    if (i < size) {
        const unsigned v = unsigned(bytes[i]) << 16 | (i + 1 < size ? unsigned(bytes[i + 1]) << 8 : 0);
        out += Digits[v >> 18];
        out += Digits[v >> 12 & 63];
        out += i + 1 < size ? Digits[v >> 6 & 63] : '=';
        out += '=';
    }
}

namespace {

// Every picture goes in an object of its own, made at its size and never changed after: the
// terminal maps an object at the size its picture's code gives, and one resized under it, a
// picture it had not read yet, faults in the terminal. The terminal removes an object once it
// has read it; the program removes what a terminal left (or never came to) SharedSlots
// pictures later, and the rest at the end.
constexpr int SharedSlots = 8;

// Shared memory object names, kept where a signal handler can remove them.
struct SharedNames {
    long pid = 0;
    char question[48] = "";
    char slots[SharedSlots][48] = {};  // the names of the newest objects; "" where none
    unsigned long long made = 0;       // objects made, each its own number
};

SharedNames Names;

void MakeNames()
{
    if (Names.question[0] != '\0')
        return;
    Names.pid = static_cast<long>(getpid());
    std::snprintf(Names.question, sizeof Names.question, "/spincloud-%ld-question", Names.pid);
}

// Rows of bytes `stride` apart in memory, to be written one after the other.
struct Rows {
    const unsigned char* first;
    size_t length;
    int count;
    size_t stride;
    size_t Size() const { return length * static_cast<size_t>(count); }
};

// Writes `rows` to a new shared memory object of this name, only the program's own, in one
// call where the system takes it.
bool WriteShared(const char* name, const Rows& rows)
{
    const int object = shm_open(name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (object < 0)
        return false;
    const size_t size = rows.Size();
    bool ok = ftruncate(object, static_cast<off_t>(size)) == 0;
    constexpr int MostAtOnce = 1024;  // IOV_MAX on Linux
    iovec parts[MostAtOnce];
    size_t done = 0;
    while (ok && done < size) {
        // From the row that `done` is in, as many rows as one call takes.
        const int row = static_cast<int>(done / rows.length);
        const size_t into = done % rows.length;
        const int count = std::min(rows.count - row, MostAtOnce);
        for (int i = 0; i < count; ++i) {
            const unsigned char* start = rows.first + static_cast<size_t>(row + i) * rows.stride;
            parts[i].iov_base = const_cast<unsigned char*>(start + (i == 0 ? into : 0));
            parts[i].iov_len = rows.length - (i == 0 ? into : 0);
        }
        const ssize_t written = pwritev(object, parts, count, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        done += ok ? static_cast<size_t>(written) : 0;
    }
    close(object);
    if (!ok)
        shm_unlink(name);
    return ok;
}

// Puts `rows` in a new object in this slot, its name there; false where none can be made.
// `unread` tells whether the object the slot held was still there: the terminal never came to
// it, or has not yet.
bool WriteSlot(int slot, const Rows& rows, bool& unread)
{
    char* name = Names.slots[slot];
    // Removed, never changed: a terminal that has it mapped keeps it whole.
    unread = name[0] != '\0' && shm_unlink(name) == 0;
    // A name another process holds (a pid used again) is passed over.
    for (int tries = 0; tries < 16; ++tries) {
        std::snprintf(name, sizeof Names.slots[slot], "/spincloud-%ld-%llu", Names.pid, Names.made++);
        if (WriteShared(name, rows))
            return true;
        if (errno != EEXIST)
            break;
    }
    name[0] = '\0';
    return false;
}

void AppendNumber(std::string& out, long value) { out += std::to_string(value); }

// A folder of picture files (below) and what is in it, never following a link.
void RemovePictureFolder(int parent, const char* name)
{
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    if (DIR* entries = fdopendir(folder)) {
        while (const dirent* entry = readdir(entries))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                unlinkat(folder, entry->d_name, 0);
        closedir(entries);
    } else {
        close(folder);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

// The objects a run that could not remove them left (ended by SIGKILL): named for a process of
// this program that no longer runs, and the user's own. A name of a live process, or of
// another user's, stays, and so does everything else.
void RemoveDeadLeftovers()
{
    DIR* folder = opendir("/dev/shm");
    if (folder == nullptr)
        return;  // shared memory that is no folder here: nothing to look through
    while (const dirent* entry = readdir(folder)) {
        long pid = 0;
        int used = 0;
        if (std::sscanf(entry->d_name, "spincloud-%ld-%n", &pid, &used) != 1 || used == 0 || pid <= 0 ||
            pid == Names.pid)
            continue;
        const std::string rest = entry->d_name + used;
        const bool numbered = !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos;
        const bool pictures = rest == "pictures";
        const bool ours = rest == "question" || numbered || pictures;
        struct stat status {};
        if (!ours || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH ||
            fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(pictures ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode)) || status.st_uid != geteuid())
            continue;
        if (pictures)
            RemovePictureFolder(dirfd(folder), entry->d_name);
        else
            shm_unlink(("/" + std::string(entry->d_name)).c_str());
    }
    closedir(folder);
}

// Kitty (0.20 and later, on the same machine) reads a picture from a file (t=f) and, unlike a
// shared memory object, leaves it: the rectangles go through a few files of the program's own,
// each holding a whole picture, mapped once and brought up to date only where the page differs
// from the one it shows. Kitty reads the rows that changed since the picture before. A file is
// written again only once kitty has answered for it, or for one sent after it (it reads them in
// order); while all wait, the picture goes as before. They live in a folder only this user can
// open, in /dev/shm (kitty reads files there too, and they stay in memory).
constexpr int PictureFiles = 4;

// Their names, kept where a signal handler can remove them; "" where none.
struct PictureFileNames {
    char folder[64] = "";
    char files[PictureFiles][80] = {};
};

PictureFileNames FileNames;

void RemovePictureFiles()
{
    for (char* name : FileNames.files) {
        if (name[0] != '\0')
            unlink(name);
        name[0] = '\0';
    }
    if (FileNames.folder[0] != '\0')
        rmdir(FileNames.folder);
    FileNames.folder[0] = '\0';
}

}  // namespace

std::string KittySharedQuestion()
{
    MakeNames();
    RemoveDeadLeftovers();
    const unsigned char pixel[3] = {0, 0, 0};
    shm_unlink(Names.question);  // one asked before and never read
    if (!WriteShared(Names.question, Rows{pixel, sizeof pixel, 1, sizeof pixel}))
        return {};
    std::string question = "\x1b_Gi=32,s=1,v=1,a=q,t=s,f=24;";
    AppendBase64(reinterpret_cast<const unsigned char*>(Names.question), std::strlen(Names.question), question);
    return question + "\x1b\\";
}

void EndKittySharedQuestion()
{
    if (Names.question[0] != '\0')
        shm_unlink(Names.question);
}

namespace kitty_encoder {
namespace {

constexpr size_t ChunkSize = 4096;  // the most base64 one escape code may carry
// A string terminator for a transmission cut off, then the image and its data deleted.
constexpr char Leave[] = "\x1b\\\x1b_Ga=d,d=I,i=1,q=2\x1b\\";

struct KittyState {
    PixelLayout layout;
    PixelPicture picture;
    std::vector<unsigned char> part;  // the rectangle sent, row after row
    std::vector<unsigned char> compressed;
    std::string payload;
    bool shared = false;
    bool edits = false;  // the terminal edits the image in place: only what changed is sent
    // kitty_scaling = terminal: the picture is the page, shown in these cells.
    bool terminal_scales = false;
    int columns = 0, rows = 0;
    bool whole = true;   // the next picture goes whole (the first, or one after an edit was lost)
    int next_slot = 0;
    bool needs_clear = true;
    bool hidden = false;  // text over the picture (the help): kitty draws images over text
    // The picture files (above).
    struct PictureFile {
        int descriptor = -1;
        unsigned char* bytes = nullptr;  // mapped, `size` of them
        size_t size = 0;
        PixelPicture picture;  // painted in its bytes, as kitty's f=32 has them
        bool begun = false;    // for the picture's size now
        bool waiting = false;  // sent, and kitty has not answered yet
        long tag = 0;          // the p= it was sent with, which kitty's answer repeats
        unsigned long long sent = 0;  // the how-manieth sending it was
    };
    PictureFile files[PictureFiles];
    ScalingMode scaling = ScalingMode::Sharp;
    std::vector<uint8_t> sent_page;  // the page of the last picture sent
    int folder = -1;
    bool files_refused = false;  // kitty cannot read them, or they cannot be made here
    bool ended = false;          // End removed them: the next start tries them afresh
    long next_tag = 2;           // p=1 is the placement
    unsigned long long sendings = 0;
};

KittyState State;

bool FilesUsed()
{
    return State.shared && State.edits && !State.terminal_scales && !State.files_refused &&
           std::endian::native == std::endian::little;  // the words' bytes red first
}

// After End (the files removed), what was mapped and open goes too.
void ForgetFiles()
{
    if (!State.ended)
        return;
    State.ended = false;
    State.files_refused = false;
    for (KittyState::PictureFile& file : State.files) {
        if (file.bytes != nullptr)
            munmap(file.bytes, file.size);
        if (file.descriptor >= 0)
            close(file.descriptor);
        file = {};
    }
    if (State.folder >= 0)
        close(State.folder);
    State.folder = -1;
}

bool MakeFolder()
{
    if (State.folder >= 0)
        return true;
    char name[sizeof FileNames.folder];
    std::snprintf(name, sizeof name, "/dev/shm/spincloud-%ld-pictures", Names.pid);
    // One already there is someone else's: never used, nor removed.
    if (mkdir(name, 0700) != 0)
        return false;
    std::memcpy(FileNames.folder, name, sizeof name);
    const int folder = open(FileNames.folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (folder < 0 || fstat(folder, &status) != 0 || status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        if (folder >= 0)
            close(folder);
        RemovePictureFiles();
        return false;
    }
    State.folder = folder;
    return true;
}

// The file ready for a picture of `size` bytes, with room for all of them (so that writing to
// its pages never faults for want of memory).
bool ReadyFile(int index, size_t size)
{
    KittyState::PictureFile& file = State.files[index];
    if (file.descriptor < 0) {
        char* name = FileNames.files[index];
        std::snprintf(name, sizeof FileNames.files[index], "%s/%d", FileNames.folder, index);
        file.descriptor = openat(State.folder, name + std::strlen(FileNames.folder) + 1,
                                 O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file.descriptor < 0) {
            name[0] = '\0';
            return false;
        }
    }
    if (file.size == size)
        return true;
    if (file.bytes != nullptr)
        munmap(file.bytes, file.size);
    file.bytes = nullptr;
    file.size = 0;
    file.begun = false;
    if (ftruncate(file.descriptor, static_cast<off_t>(size)) != 0 ||
        posix_fallocate(file.descriptor, 0, static_cast<off_t>(size)) != 0)
        return false;
    void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.descriptor, 0);
    if (bytes == MAP_FAILED)
        return false;
    file.bytes = static_cast<unsigned char*>(bytes);
    file.size = size;
    return true;
}

void Begin(const TerminalGeometry& terminal, const DriverSettings& settings)
{
    MakeNames();
    State.terminal_scales = settings.kitty_scaling == KittyScaling::Terminal;
    // A text row free below the picture for the status line.
    const int cell_height =
        terminal.height >= terminal.rows && terminal.rows > 0 ? terminal.height / terminal.rows : UsualCellHeight;
    if (State.terminal_scales) {
        // As large as the terminal has room for: it scales the page itself.
        PixelLayout& layout = State.layout;
        layout = FitPixelPicture(terminal, settings.aspect, ScalingMode::Nearest, 1 << 24, 1 << 24, cell_height);
        State.columns = std::max((layout.width + layout.cell_width / 2) / layout.cell_width, 1);
        State.rows = std::max((layout.height + layout.cell_height / 2) / layout.cell_height, 1);
        BeginPixelPicture(State.picture, PageWidth, PageHeight, ScalingMode::Nearest, PixelCopy::Rgb);
    } else {
        const bool crt = settings.scaling == ScalingMode::Crt;
        State.layout = FitPixelPicture(terminal, settings.aspect, settings.scaling,
                                       crt ? MostCrtPictureWidth : MostPictureWidth,
                                       crt ? MostCrtPictureHeight : MostPictureHeight, cell_height);
        BeginPixelPicture(State.picture, State.layout.width, State.layout.height, settings.scaling, PixelCopy::Rgb);
    }
    State.shared = terminal.kitty_shared;
    State.edits = terminal.kitty_frames;
    ForgetFiles();
    for (KittyState::PictureFile& file : State.files)
        file.begun = false;
    State.scaling = settings.scaling;
    State.whole = true;
    State.needs_clear = true;
    // Where the session writes text over the picture's cells, the picture gives way while it shows.
    const PixelLayout& layout = State.layout;
    const int columns = layout.shown_columns > 0 ? layout.shown_columns
                                                 : (layout.offset_x + layout.width + layout.cell_width - 1) / layout.cell_width;
    const int rows = layout.shown_rows > 0 ? layout.shown_rows
                                           : (layout.offset_y + layout.height + layout.cell_height - 1) / layout.cell_height;
    State.hidden = false;
    for (int row = layout.row; row < std::min(layout.row + rows, terminal.rows) && !terminal.covered.empty(); ++row)
        for (int column = layout.column; column < std::min(layout.column + columns, terminal.columns); ++column)
            State.hidden = State.hidden || terminal.covered[static_cast<size_t>(row) * terminal.columns + column];
}

// The control data of a transmission of the whole picture, with its placement.
std::string Control()
{
    const PixelLayout& layout = State.layout;
    std::string control = "a=T,i=1,p=1,q=2,C=1,f=24,s=";
    AppendNumber(control, State.picture.width);
    control += ",v=";
    AppendNumber(control, State.picture.height);
    if (State.terminal_scales) {
        control += ",c=";
        AppendNumber(control, State.columns);
        control += ",r=";
        AppendNumber(control, State.rows);
    }
    if (layout.shown_columns > 0) {
        control += ",c=";
        AppendNumber(control, layout.shown_columns);
        control += ",r=";
        AppendNumber(control, layout.shown_rows);
    } else {
        control += ",X=";
        AppendNumber(control, layout.offset_x);
        control += ",Y=";
        AppendNumber(control, layout.offset_y);
    }
    return control;
}

// The control data of a rectangle written over the image's one frame (X=1: replacing, not
// blending), in `bits`-bit pixels; kitty answers for it only where `answered`.
std::string EditControl(int left, int top, int width, int height, bool answered = false, int bits = 24)
{
    std::string control = answered ? "a=f,i=1,r=1,X=1,f=" : "a=f,i=1,r=1,X=1,q=2,f=";
    AppendNumber(control, bits);
    control += ",x=";
    AppendNumber(control, left);
    control += ",y=";
    AppendNumber(control, top);
    control += ",s=";
    AppendNumber(control, width);
    control += ",v=";
    AppendNumber(control, height);
    return control;
}

bool AppendShared(const std::string& control, const Rows& rows, std::string& out)
{
    const int slot = State.next_slot;
    bool unread = false;
    if (!WriteSlot(slot, rows, unread))
        return false;
    // The terminal may never read a rectangle whose object was removed unread: the next picture
    // goes whole.
    if (unread && State.edits)
        State.whole = true;
    State.next_slot = (slot + 1) % SharedSlots;
    out += "\x1b_G" + control + ",t=s,S=";
    AppendNumber(out, static_cast<long>(rows.Size()));
    out += ';';
    AppendBase64(reinterpret_cast<const unsigned char*>(Names.slots[slot]), std::strlen(Names.slots[slot]), out);
    out += "\x1b\\";
    return true;
}

void AppendDirect(const std::string& control_data, const unsigned char* bytes, size_t bytes_size, std::string& out)
{
    State.payload.clear();
#ifdef SPINCLOUD_KITTY_ZLIB
    uLongf size = compressBound(static_cast<uLong>(bytes_size));
    State.compressed.resize(size);
    if (compress2(State.compressed.data(), &size, bytes, static_cast<uLong>(bytes_size), Z_BEST_SPEED) != Z_OK)
        return;
    AppendBase64(State.compressed.data(), size, State.payload);
    const std::string control = control_data + ",t=d,o=z";
#else
    AppendBase64(bytes, bytes_size, State.payload);
    const std::string control = control_data + ",t=d";
#endif
    for (size_t at = 0; at < State.payload.size() || at == 0; at += ChunkSize) {
        const bool more = at + ChunkSize < State.payload.size();
        out += "\x1b_G";
        if (at == 0)
            out += control + ',';
        out += more ? "m=1;" : "m=0;";
        out.append(State.payload, at, ChunkSize);
        out += "\x1b\\";
    }
}

// Rows top..bottom of the page's picture through a free picture file; false where none is
// free or it cannot be had.
bool SendThroughFile(const uint8_t* page, int top, int bottom, std::string& out)
{
    int chosen = -1;
    for (int i = 0; i < PictureFiles; ++i)
        if (!State.files[i].waiting && (chosen < 0 || State.files[i].sent < State.files[chosen].sent))
            chosen = i;
    if (chosen < 0)
        return false;
    const int width = State.picture.width, height = State.picture.height;
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    if (!MakeFolder() || !ReadyFile(chosen, row_bytes * static_cast<size_t>(height))) {
        State.files_refused = true;  // none can be made here: as before from now on
        return false;
    }
    KittyState::PictureFile& file = State.files[chosen];
    if (!file.begun) {
        BeginPixelPicture(file.picture, width, height, State.scaling, PixelCopy::None,
                          reinterpret_cast<uint32_t*>(file.bytes));
        file.begun = true;
    }
    PaintPixelPicture(file.picture, page);
    // Kitty maps the file from O=, which must be a multiple of the memory page.
    const long memory_page = sysconf(_SC_PAGESIZE);
    const size_t page_bytes = memory_page > 0 ? static_cast<size_t>(memory_page) : 4096;
    const int aligned_rows = static_cast<int>(page_bytes / std::gcd(row_bytes, page_bytes));
    const int from = top / aligned_rows * aligned_rows;
    const int rows = bottom - from + 1;
    file.tag = State.next_tag;
    State.next_tag = State.next_tag >= (1L << 30) ? 2 : State.next_tag + 1;
    file.sent = ++State.sendings;
    file.waiting = true;
    out += "\x1b_G" + EditControl(0, from, width, rows, true, 32) + ",p=";
    AppendNumber(out, file.tag);
    out += ",t=f,O=";
    AppendNumber(out, static_cast<long>(static_cast<size_t>(from) * row_bytes));
    out += ",S=";
    AppendNumber(out, static_cast<long>(static_cast<size_t>(rows) * row_bytes));
    out += ';';
    const char* name = FileNames.files[chosen];
    AppendBase64(reinterpret_cast<const unsigned char*>(name), std::strlen(name), out);
    out += "\x1b\\";
    return true;
}

void Encode(const uint8_t* page, std::string& out)
{
    if (State.hidden) {
        if (State.needs_clear)
            out += "\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b[0m\x1b[2J";
        State.needs_clear = false;
        return;
    }
    // Through the files, a picture after the first is the rows changed since the last one sent;
    // the encoder's own picture is painted only for one that goes otherwise.
    const bool files = FilesUsed() && !State.whole && State.sent_page.size() == PageSize;
    int top = 0, bottom = -1;
    if (files) {
        int first = PageHeight, last = -1;
        for (int y = 0; y < PageHeight; ++y)
            if (std::memcmp(page + y * PageWidth, State.sent_page.data() + y * PageWidth, PageWidth) != 0) {
                first = std::min(first, y);
                last = y;
            }
        PictureRowsOf(State.picture, first, last, top, bottom);
        if (bottom < top && !State.needs_clear)
            return;
    } else if (!PaintPixelPicture(State.picture, page) && !State.needs_clear && !State.whole) {
        return;
    }
    const PixelPicture& picture = State.picture;
    if (State.needs_clear) {
        out += "\x1b[0m\x1b[2J";
        State.needs_clear = false;
    }
    out += "\x1b[";
    AppendNumber(out, State.layout.row + 1);
    out += ';';
    AppendNumber(out, State.layout.column + 1);
    out += 'H';
    State.sent_page.assign(page, page + PageSize);
    if (files && (bottom < top || SendThroughFile(page, top, bottom, out)))
        return;
    std::string control;
    const size_t row_bytes = static_cast<size_t>(picture.width) * 3;
    Rows rows{picture.rgb.data(), row_bytes, picture.height, row_bytes};
    if (files) {
        // No file free: those rows of the encoder's own picture, as before.
        PaintPixelPicture(State.picture, page);
        control = EditControl(0, top, picture.width, bottom - top + 1);
        rows = Rows{picture.rgb.data() + static_cast<size_t>(top) * row_bytes, row_bytes, bottom - top + 1, row_bytes};
    } else if (State.whole || !State.edits) {
        control = Control();
        State.whole = false;
    } else {
        const int left = picture.changed_left, first = picture.changed_top;
        const int width = picture.changed_right - left + 1, height = picture.changed_bottom - first + 1;
        control = EditControl(left, first, width, height);
        rows = Rows{picture.rgb.data() + static_cast<size_t>(first) * row_bytes + static_cast<size_t>(left) * 3,
                    static_cast<size_t>(width) * 3, height, row_bytes};
    }
    if (State.shared && !AppendShared(control, rows, out))
        State.shared = false;  // no shared memory here after all: in the escape codes from now on
    if (!State.shared) {
        State.part.resize(rows.Size());
        for (int j = 0; j < rows.count; ++j)
            std::memcpy(State.part.data() + j * rows.length, rows.first + j * rows.stride, rows.length);
        AppendDirect(control, State.part.data(), State.part.size(), out);
    }
}

// Kitty's answer to a picture sent through a file: that file, and any sent before it, may be
// written again; an error means the rows never reached the image (the next picture goes whole),
// and one of opening or mapping (EBADF: refused, or a kitty on another machine after all) that
// the files are no use here.
void Answer(const std::string& text)
{
    if (text.rfind("Gi=1,", 0) != 0)
        return;
    const size_t end = text.find(';');
    const size_t p = text.find(",p=");
    if (end == std::string::npos || p == std::string::npos || p > end)
        return;
    const long tag = std::strtol(text.c_str() + p + 3, nullptr, 10);
    const KittyState::PictureFile* answered = nullptr;
    for (const KittyState::PictureFile& file : State.files)
        if (file.waiting && file.tag == tag)
            answered = &file;
    if (answered == nullptr || tag < 2)
        return;  // a placement's, or one of files since removed
    const unsigned long long sent = answered->sent;
    for (KittyState::PictureFile& file : State.files)
        if (file.waiting && file.sent <= sent)
            file.waiting = false;
    if (text.compare(end + 1, std::string::npos, "OK") == 0)
        return;
    State.whole = true;
    if (text.compare(end + 1, 5, "EBADF") == 0)
        State.files_refused = true;
}

void End()
{
    for (char* name : Names.slots) {
        if (name[0] != '\0') {
            shm_unlink(name);
            name[0] = '\0';
        }
    }
    RemovePictureFiles();
    for (KittyState::PictureFile& file : State.files)
        file.waiting = false;  // whatever kitty still reads of them now fails, and is not asked about
    State.ended = true;
}

}  // namespace
}  // namespace kitty_encoder

bool KittyAnswersOwed()
{
    for (const auto& file : kitty_encoder::State.files)
        if (file.waiting)
            return true;
    return false;
}

const TerminalEncoder KittyEncoder = {kitty_encoder::Begin, kitty_encoder::Encode, kitty_encoder::Leave,
                                      kitty_encoder::End, kitty_encoder::Answer};
