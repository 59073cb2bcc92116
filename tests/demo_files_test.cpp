// The files the running demo makes for itself (Ctrl+F5's screenshots, Ctrl+F7's recordings)
// against what another user or the machine does to them: a link, a named pipe or a file
// planted at the guessable name in a shared sticky folder, a display that goes away during a
// recording, a terminal that hangs up, a file-size limit. The demo goes on or ends as
// documented, the recording is finished and said where it went, and nobody else's file is
// touched.
#include "support/pty_child.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A user of the machine: the current one, or one made for the test.
struct User {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Two unprivileged users made for the test (root only), removed after it.
class TwoUsers {
public:
    TwoUsers()
    {
        if (geteuid() != 0) {
            why_not_ = "making two users needs root";
            return;
        }
        for (const char* role : {"v", "p"}) {
            const std::string name = "spct" + std::to_string(getpid()) + role;
            ProcessRun add;
            add.args = {"useradd", "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin", name};
            const ProcessResult added = RunProcess(add);
            const passwd* entry = getpwnam(name.c_str());
            if (added.exit_code != 0 || entry == nullptr) {
                why_not_ = "useradd failed: " + added.err;
                return;
            }
            made_.push_back({name, entry->pw_uid, entry->pw_gid});
        }
    }
    ~TwoUsers()
    {
        for (const User& user : made_) {
            ProcessRun remove;
            remove.args = {"userdel", user.name};
            RunProcess(remove);
        }
    }
    bool Made() const { return made_.size() == 2; }
    const std::string& WhyNot() const { return why_not_; }
    const User& Victim() const { return made_[0]; }
    const User& Planter() const { return made_[1]; }

private:
    std::vector<User> made_;
    std::string why_not_;
};

User CurrentUser() { return {"", getuid(), getgid()}; }

// Runs `work` in a child process as `user`.
void AsUser(const User& user, const std::function<void()>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        if (user.uid != getuid() && (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
                                     setresuid(user.uid, user.uid, user.uid) != 0))
            _exit(3);
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "as user " << user.uid;
}

// The demo's run as `user`.
ProcessRun AsUserRun(ProcessRun run, const User& user)
{
    if (user.uid == getuid())
        return run;
    std::vector<std::string> args = {"setpriv", "--reuid=" + std::to_string(user.uid),
                                     "--regid=" + std::to_string(user.gid), "--clear-groups", "--"};
    args.insert(args.end(), run.args.begin(), run.args.end());
    run.args = args;
    return run;
}

long FileMode(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_mode) : -1;
}

uid_t FileOwner(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// A recording that ffprobe reads to its end: the number of its pictures, -1 when it cannot.
long PlayablePictures(const std::string& path)
{
    ProcessRun probe;
    probe.args = {"ffprobe",
                  "-v",
                  "error",
                  "-count_frames",
                  "-show_entries",
                  "stream=nb_read_frames",
                  "-of",
                  "default=noprint_wrappers=1:nokey=1",
                  path};
    const ProcessResult result = RunProcess(probe);
    if (result.exit_code != 0 || !result.err.empty() || result.out.empty())
        return -1;
    return std::stol(result.out);
}

// "recorded N pictures to NAME": N and NAME; false when there is no such line.
bool Recorded(const std::string& text, long& pictures, std::string& name)
{
    const std::regex line("recorded ([0-9]+) pictures? to (spincloud-[0-9a-f]{8}-[0-9]+(-[0-9]+)?\\.(mp4|apng))");
    std::smatch match;
    if (!std::regex_search(text, match, line))
        return false;
    pictures = std::stol(match[1].str());
    name = match[2].str();
    return true;
}

std::vector<std::string> TemporariesIn(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".spincloud-", 0) == 0)
            found.push_back(entry.path().filename().string());
    return found;
}

struct Planted {
    const char* what;
    std::function<void(const std::string& path)> plant;  // run as the planter
    std::function<bool(const std::string& name)> untouched;
};

class DemoFilesTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.Started()) << "Xvfb did not start"; }

    // The demo in a window, as `user`, from the test's folder.
    void Start(const User& user, long file_size_limit = -1)
    {
        ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory_, "display = window\n");
        // A home folder of its own: started in the home folder, the demo saves in the pictures folder.
        run.environment = {"DISPLAY=" + server_.Display(), "HOME=" + shared_.Path(), "XDG_PICTURES_DIR"};
        if (user.uid != getuid())
            ShareLeakSuppressions(run);
        run.timeout_ms = 30000;
        run.file_size_limit = file_size_limit;
        program_ = std::make_unique<Child>(AsUserRun(run, user));
        window_ = server_.FindWindow("spincloud");
        ASSERT_FALSE(window_.empty());
        server_.Client({"xdotool", "windowfocus", "--sync", window_});
    }

    // A sanitized build reads the leak suppressions named in LSAN_OPTIONS: for another user, a
    // copy it may read (the checkout may be in a folder closed to others).
    void ShareLeakSuppressions(ProcessRun& run)
    {
        const char* options = std::getenv("LSAN_OPTIONS");
        std::smatch match;
        const std::string text = options != nullptr ? options : "";
        if (!std::regex_search(text, match, std::regex("suppressions=([^:]+)")))
            return;
        const std::string copy = shared_.Path() + "/lsan.supp";
        std::filesystem::copy_file(match[1].str(), copy, std::filesystem::copy_options::overwrite_existing);
        chmod(shared_.Path().c_str(), 0755);
        chmod(copy.c_str(), 0644);
        run.environment.push_back("LSAN_OPTIONS=suppressions=" + copy + ":print_suppressions=0");
    }

    void Key(const std::string& key, std::chrono::milliseconds then = 300ms)
    {
        server_.Client({"xdotool", "key", "--window", window_, key});
        std::this_thread::sleep_for(then);
    }

    std::string Title() const { return server_.Client({"xdotool", "getwindowname", window_}); }

    // The run's seed, from the title.
    std::string Seed() const
    {
        std::smatch match;
        const std::string title = Title();
        return std::regex_search(title, match, std::regex("seed ([0-9a-f]{8})")) ? match[1].str() : "";
    }

    // Ctrl+F5 and Ctrl+F7 with every name of the next minutes taken by `planted`, in a shared
    // sticky folder: the demo takes the next free names, ends at Escape, and leaves what was
    // planted, and what it points at, as they were.
    void ExpectPlantedNamesAreLeftAlone(const User& victim, const User& planter, const Planted& planted)
    {
        SCOPED_TRACE(planted.what);
        const std::string folder = directory_.Path();
        Start(victim);
        const std::string run_seed = Seed();
        ASSERT_FALSE(run_seed.empty());
        AsUser(planter, [&] {
            for (int frame = 0; frame <= 6000; ++frame)
                for (const char* extension : {".png", ".mp4", ".apng"})
                    planted.plant(folder + "/spincloud-" + run_seed + "-" + std::to_string(frame) + extension);
        });
        Key("ctrl+F5", 300ms);
        Key("ctrl+F7", 800ms);
        Key("ctrl+F7", 300ms);
        Key("Escape", 0ms);
        const auto started = std::chrono::steady_clock::now();
        const ProcessResult result = program_->Wait();
        // xdotool's release of Escape finds no window: the server would repeat the key into the
        // next case's demo.
        server_.Client({"xdotool", "keyup", "Escape"});
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "held by what was planted";
        EXPECT_EQ(result.exit_code, 0) << result.err;
        std::smatch shot;
        ASSERT_TRUE(std::regex_search(result.err, shot,
                                      std::regex("screenshot saved to (spincloud-[0-9a-f]{8}-[0-9]+-2\\.png)\n")))
            << result.err;
        long pictures = 0;
        std::string recording;
        ASSERT_TRUE(Recorded(result.err, pictures, recording)) << result.err;
        EXPECT_NE(recording.find("-2."), std::string::npos) << recording;
        for (const std::string& made : {shot[1].str(), recording}) {
            const std::string path = folder + "/" + made;
            EXPECT_TRUE(S_ISREG(FileMode(path))) << made;
            EXPECT_EQ(FileOwner(path), victim.uid) << made;
        }
        EXPECT_EQ(ReadFile(folder + "/" + shot[1].str()).substr(1, 3), "PNG");
        EXPECT_EQ(PlayablePictures(folder + "/" + recording), pictures);
        const std::string frame_name = shot[1].str().substr(0, shot[1].str().size() - 6);  // without "-2.png"
        EXPECT_TRUE(planted.untouched(folder + "/" + frame_name + ".png"));
        EXPECT_TRUE(TemporariesIn(folder).empty());
    }

    XServer server_;
    TemporaryDirectory directory_;
    TemporaryDirectory shared_;  // what the demo's other users read
    std::unique_ptr<Child> program_;
    std::string window_;
};

TEST_F(DemoFilesTest, NamesPlantedByAnotherUserAreLeftAlone)
{
    const TwoUsers users;
    if (!users.Made())
        GTEST_SKIP() << users.WhyNot();
    const std::string folder = directory_.Path();
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);  // shared and sticky, as /tmp
    const std::string notes = folder + "/notes.txt";
    AsUser(users.Victim(), [&] {
        FILE* file = std::fopen(notes.c_str(), "w");
        std::fputs("the victim's notes\n", file);
        std::fclose(file);
        chmod(notes.c_str(), 0600);
    });
    const auto notes_untouched = [&] {
        return ReadFile(notes) == "the victim's notes\n" && (FileMode(notes) & 07777) == 0600 &&
               S_ISREG(FileMode(notes));
    };
    const Planted cases[] = {
        {"a link to the victim's file", [](const std::string& path) { (void)symlink("notes.txt", path.c_str()); },
         [&](const std::string& path) {
             return notes_untouched() && std::filesystem::is_symlink(path) &&
                    std::filesystem::read_symlink(path) == "notes.txt";
         }},
        {"a named pipe", [](const std::string& name) { mkfifo(name.c_str(), 0666); },
         [&](const std::string& path) { return S_ISFIFO(FileMode(path)) && FileOwner(path) == users.Planter().uid; }},
        {"a file anyone may write",
         [](const std::string& name) {
             FILE* file = std::fopen(name.c_str(), "w");
             std::fputs("planted\n", file);
             std::fclose(file);
             chmod(name.c_str(), 0666);
         },
         [&](const std::string& path) {
             return ReadFile(path) == "planted\n" && FileOwner(path) == users.Planter().uid;
         }},
    };
    for (const Planted& planted : cases) {
        ExpectPlantedNamesAreLeftAlone(users.Victim(), users.Planter(), planted);
        if (HasFatalFailure())
            return;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename() != "notes.txt" && entry.path().filename() != "bgi")
                std::filesystem::remove(entry.path());
    }
    EXPECT_TRUE(notes_untouched());
}

// Also for a user alone: a named pipe at the screenshot's name must not hold the demo.
TEST_F(DemoFilesTest, ANamedPipeAtTheNameDoesNotHoldTheDemo)
{
    const Planted pipe = {"a named pipe", [](const std::string& name) { mkfifo(name.c_str(), 0600); },
                          [](const std::string& path) { return S_ISFIFO(FileMode(path)); }};
    ExpectPlantedNamesAreLeftAlone(CurrentUser(), CurrentUser(), pipe);
}

// Repeated Ctrl+F5 on one frame (paused) gives a file each.
TEST_F(DemoFilesTest, ScreenshotsOfOnePausedFrameGetAFileEach)
{
    Start(CurrentUser());
    Key("ctrl+F6");
    for (int i = 0; i < 3; ++i)
        Key("ctrl+F5");
    Key("Escape", 0ms);
    const ProcessResult result = program_->Wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::regex line("screenshot saved to (spincloud-[0-9a-f]{8}-[0-9]+(-[23])?\\.png)\n");
    std::vector<std::string> names;
    for (std::sregex_iterator it(result.err.begin(), result.err.end(), line), end; it != end; ++it)
        names.push_back((*it)[1].str());
    ASSERT_EQ(names.size(), 3u) << result.err;
    EXPECT_EQ(names[1], names[0].substr(0, names[0].size() - 4) + "-2.png");
    EXPECT_EQ(names[2], names[0].substr(0, names[0].size() - 4) + "-3.png");
    for (const std::string& name : names)
        EXPECT_EQ(ReadFile(directory_.Path() + "/" + name).substr(1, 3), "PNG") << name;
}

struct GoneDisplay {
    const char* what;
    void (*take_away)(XServer& server, const std::string& window, int program);
    std::string says;
    int exit_code;
};

// The display goes away during Ctrl+F7 (with a Ctrl+F5 in it), or the program is told to end:
// the recording is still finished, put in place and named, and nothing is left behind.
TEST_F(DemoFilesTest, ARecordingSurvivesTheDisplayGoingAway)
{
    const GoneDisplay cases[] = {
        {"SIGTERM", [](XServer&, const std::string&, int program) { kill(program, SIGTERM); },
         "spincloud: ended by signal 15 (Terminated)\n", 143},
        {"SIGHUP", [](XServer&, const std::string&, int program) { kill(program, SIGHUP); },
         "spincloud: ended by signal 1 (Hangup)\n", 129},
        {"xdotool windowkill",
         [](XServer& server, const std::string& window, int) {
             server.Client({"xdotool", "windowkill", window});
         },
         "spincloud: the display server went away\n", 1},
        {"the window destroyed (xdotool windowclose)",
         [](XServer& server, const std::string& window, int) {
             server.Client({"xdotool", "windowclose", window});
         },
         "spincloud: the window was destroyed from outside\n", 1},
        {"the X server killed", [](XServer& server, const std::string&, int) { server.Stop(); },
         "spincloud: the display server went away\n", 1},
    };
    for (const GoneDisplay& c : cases) {
        SCOPED_TRACE(c.what);
        Start(CurrentUser());
        Key("ctrl+F7", 500ms);
        Key("ctrl+F5", 500ms);
        c.take_away(server_, window_, program_->Pid());
        const ProcessResult result = program_->Wait();
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        long pictures = 0;
        std::string name;
        ASSERT_TRUE(Recorded(result.err, pictures, name)) << result.err;
        EXPECT_GT(pictures, 10);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(PlayablePictures(directory_.Path() + "/" + name), pictures);
        EXPECT_TRUE(TemporariesIn(directory_.Path()).empty());
        if (!server_.Started())
            break;  // the server is gone for the rest
        std::filesystem::remove(directory_.Path() + "/" + name);
    }
}

// A crash during Ctrl+F7 ends the program as a crash does, and leaves no empty file under the
// recording's name and no temporary beside it.
TEST_F(DemoFilesTest, ACrashWhileRecordingLeavesNoFilesBehind)
{
#ifdef SPINCLOUD_SANITIZE
    GTEST_SKIP() << "AddressSanitizer takes the crash signals for its own report";
#endif
    for (const int crash : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        SCOPED_TRACE(strsignal(crash));
        Start(CurrentUser());
        Key("ctrl+F7", 500ms);
        kill(program_->Pid(), crash);
        const ProcessResult result = program_->Wait();
        EXPECT_EQ(result.killed_by, crash) << result.err;
        EXPECT_NE(result.err.find("recording to spincloud-"), std::string::npos) << result.err;
        EXPECT_TRUE(TemporariesIn(directory_.Path()).empty());
        for (const auto& entry : std::filesystem::directory_iterator(directory_.Path()))
            EXPECT_NE(entry.path().extension(), ".mp4") << entry.path() << " left behind";
    }
}

// A file-size limit (`ulimit -f`) during Ctrl+F7 fails the recording, as a full disk does: one
// line when it happens, the title no longer says "recording", the file is gone at once, and
// the demo goes on until Escape.
TEST_F(DemoFilesTest, AFileSizeLimitFailsTheRecordingAndTheDemoGoesOn)
{
    Start(CurrentUser(), 30000);
    Key("ctrl+F7", 300ms);
    bool failed = false;
    for (int waited = 0; waited < 10000 && !failed; waited += 100) {
        std::this_thread::sleep_for(100ms);
        failed = Title().find("recording") == std::string::npos;
    }
    EXPECT_TRUE(failed) << "the title still says recording";
    EXPECT_TRUE(program_->Running()) << "the limit ended the demo";
    EXPECT_TRUE(TemporariesIn(directory_.Path()).empty()) << "the failed recording's file is still there";
    Key("Escape", 0ms);
    const ProcessResult result = program_->Wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("spincloud: the recording failed: cannot write spincloud-"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(": File too large\n"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;  // recording to, failed
}

// The terminal hangs up during Ctrl+F7: the recording is finished and put in place.
TEST(DemoFilesTerminal, ARecordingSurvivesATerminalHangingUp)
{
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
    PtyChild program(SPINCLOUD_PROGRAM, directory.Path(), 120, 40);
    char picture[4096];
    for (int waited = 0; waited < 3000 && read(program.Terminal(), picture, sizeof picture) <= 0; waited += 10)
        std::this_thread::sleep_for(10ms);
    const char ctrl_f7[] = "\x1b[18;5~";
    ASSERT_EQ(write(program.Terminal(), ctrl_f7, sizeof ctrl_f7 - 1), static_cast<ssize_t>(sizeof ctrl_f7 - 1));
    for (int waited = 0; waited < 1000; waited += 10) {  // the pictures read, as a terminal would
        (void)read(program.Terminal(), picture, sizeof picture);
        std::this_thread::sleep_for(10ms);
    }
    program.CloseTerminal();
    ASSERT_TRUE(program.EndsWithin(10.0)) << "still running 10 s after its terminal closed";
    const std::string err = program.Errors();
    long pictures = 0;
    std::string name;
    ASSERT_TRUE(Recorded(err, pictures, name)) << err;
    EXPECT_GT(pictures, 10);
    EXPECT_EQ(PlayablePictures(directory.Path() + "/" + name), pictures);
    EXPECT_TRUE(TemporariesIn(directory.Path()).empty());
}

}  // namespace
