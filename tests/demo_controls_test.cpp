// The program's own keys in the running demo, as a user presses them: Ctrl+F5 (a screenshot),
// Ctrl+F7 (a recording), Alt+Pause and Ctrl+F6 (a pause), and the seed in the window title,
// in a window of a private X server and in a tmux pane. Every file is compared with what the
// capture tool writes for the seed and frame it names.
#include "platform/controls/demo_controls.h"
#include "platform/presentation/overlay_text.h"
#include "platform/recording/mp4_writer.h"  // Mp4Tolerance
#include "support/png_file.h"
#include "support/tmux.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <regex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Drives the running demo with key presses, in a window or a tmux pane, and checks the files it
// saves against fresh runs of the capture tool. The program's standard error links the two:
// NamedFiles and Recorded read names, seeds and frames out of it, then ExpectScreenshotReplays and
// ExpectRecordingReplays draw the same frames again and compare pixels. The two fixtures start the
// demo, one for each kind of display. A test sends its keys with pauses between them, ends the
// demo with Escape and reads messages and files after that. A page holds one byte, a colour
// number, for each pixel.
constexpr size_t PageBytes = 640 * 350;
// The grey of each colour number in a decoded picture: 0 stays 0, 8 becomes 85, 7 becomes 170 and
// 15 becomes 255. The others are -1, which no decoded byte equals, so an exact comparison counts
// such a pixel as wrong.
constexpr int GreyLevel[16] = {0, -1, -1, -1, -1, -1, -1, 170, 85, -1, -1, -1, -1, -1, -1, 255};

ProcessResult RunTool(std::vector<std::string> args)
{
    ProcessRun run;
    run.args = std::move(args);
    run.timeout_ms = 240000;
    return RunProcess(run);
}

// Frames count from 1, so -1 marks an entry not filled in yet; seed has no 0x, which the callers
// put in front.
struct Named {
    std::string name, seed;  // seed: 8 hex digits
    long frame = -1;
};

// The files named by the lines "<what>spincloud-SEED-FRAME.ext" (or "-FRAME-N.ext", a name
// taken already), in order.
std::vector<Named> NamedFiles(const std::string& text, const std::string& what)
{
    std::vector<Named> files;
    // For spincloud-1a2b3c4d-120-2.png the groups give the whole name, seed 1a2b3c4d and frame
    // 120; the -2 is matched but dropped. The text in what becomes part of the pattern, so a group
    // in it would shift the numbers.
    const std::regex line(what + "(spincloud-([0-9a-f]{8})-([0-9]+)(-[0-9]+)?\\.(png|mp4|apng))");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        files.push_back({(*it)[1].str(), (*it)[2].str(), std::stol((*it)[3].str())});
    return files;
}

// "recorded N pictures to NAME": N and NAME.
bool Recorded(const std::string& text, long& pictures, Named& file)
{
    // Unlike NamedFiles this takes no -N suffix, and "pictures?" also accepts a recording of 1
    // picture. Without a match both outputs keep the caller's values.
    const std::regex line("recorded ([0-9]+) pictures? to (spincloud-([0-9a-f]{8})-([0-9]+)\\.(mp4|apng))");
    std::smatch match;
    if (!std::regex_search(text, match, line))
        return false;
    pictures = std::stol(match[1].str());
    file = {match[2].str(), match[3].str(), std::stol(match[4].str())};
    return true;
}

// The tEXt chunks of a PNG, keyword to text.
std::map<std::string, std::string> PngText(const std::string& file)
{
    std::map<std::string, std::string> text;
    // After the 8-byte signature each chunk is a length, a type, the data and a checksum, so 12
    // bytes besides the data. A Seed chunk holds 4 + 1 + 10 = 15 bytes and moves the position on
    // by 27.
    for (size_t at = 8; at + 12 <= file.size();) {
        const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(file[i])); };
        const uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (file.compare(at + 4, 4, "tEXt") == 0) {
            const std::string data = file.substr(at + 8, length);
            const size_t nul = data.find('\0');
            if (nul != std::string::npos)
                text[data.substr(0, nul)] = data.substr(nul + 1);
        }
        at += 12 + length;
    }
    return text;
}

// The screenshot holds the same pixels as the capture tool's PNG of its seed and frame.
void ExpectScreenshotReplays(const std::string& directory, const Named& shot)
{
    SCOPED_TRACE(shot.name);
    const std::string path = directory + "/" + shot.name;
    const std::map<std::string, std::string> text = PngText(ReadFile(path));
    EXPECT_EQ(text.count("Seed") ? text.at("Seed") : "", "0x" + shot.seed);
    EXPECT_EQ(text.count("Frame") ? text.at("Frame") : "", std::to_string(shot.frame));
    // A failed ASSERT in this helper returns from the helper alone; the calling test goes on to
    // its next shot.
    ASSERT_GE(shot.frame, 1);
    const std::string replay = directory + "/replay.png";
    const ProcessResult capture = RunTool(
        {SPINCLOUD_CAPTURE, "--seed", "0x" + shot.seed, "--frames", std::to_string(shot.frame), "--out", replay});
    ASSERT_EQ(capture.exit_code, 0) << capture.err;
    int width = 0, height = 0, replay_width = 0, replay_height = 0;
    std::vector<uint8_t> pixels, replay_pixels;
    ASSERT_TRUE(ReadPngRgb(path, width, height, pixels));
    ASSERT_TRUE(ReadPngRgb(replay, replay_width, replay_height, replay_pixels));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(pixels == replay_pixels) << "the same pixels as spincloud-capture's";
}

// The recording holds the capture tool's pictures from the frame it names on, in order:
// exactly for an APNG, within the tolerance for an MP4.
void ExpectRecordingReplays(const std::string& directory, const Named& file, long pictures)
{
    SCOPED_TRACE(file.name);
    ASSERT_GE(file.frame, 1);
    ASSERT_GE(pictures, 1);
    const std::string path = directory + "/" + file.name;
    const ProcessResult probe =
        RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames,r_frame_rate",
                 "-of", "default=noprint_wrappers=1", path});
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    // The newline closes the number: without it, 5 expected pictures would match
    // nb_read_frames=50.
    EXPECT_NE(probe.out.find("nb_read_frames=" + std::to_string(pictures) + "\n"), std::string::npos) << probe.out;
    const ProcessResult decoded =
        RunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
    // The raw pages start at frame 1, so those before the recording are drawn too: 50 pictures
    // from frame 120 need 169 pages. They go to standard output, which leaves no extra file in the
    // folder for a test that lists it.
    const ProcessResult raw = RunTool({SPINCLOUD_CAPTURE, "--seed", "0x" + file.seed, "--frames",
                                       std::to_string(file.frame + pictures - 1), "--out", "-"});
    ASSERT_EQ(raw.exit_code, 0) << raw.err;
    const bool exact = file.name.size() > 5 && file.name.compare(file.name.size() - 5, 5, ".apng") == 0;
    const size_t picture_bytes = 640 * 480;
    ASSERT_EQ(decoded.out.size(), static_cast<size_t>(pictures) * picture_bytes);
    for (long k = 0; k < pictures; ++k) {
        // Picture 0 of a recording from frame 120 is page 119 of the raw output.
        const size_t page = static_cast<size_t>(file.frame - 1 + k) * PageBytes;
        long wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const int level =
                    GreyLevel[static_cast<uint8_t>(raw.out[page + static_cast<size_t>(y * 350 / 480) * 640 + x])];
                const int got = static_cast<uint8_t>(decoded.out[k * picture_bytes + static_cast<size_t>(y) * 640 + x]);
                wrong += exact ? got != level : std::abs(got - level) > Mp4Tolerance;
            }
        EXPECT_EQ(wrong, 0) << "picture " << k + 1 << ", frame " << file.frame + k;
    }
}

class WindowControlsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.Started()) << "Xvfb did not start"; }

    // The settings are further lines for the driver file after "display = window", each with its
    // own newline; args go behind the program's name. A failed ASSERT in here ends Start, not the
    // test that called it.
    void Start(const std::string& settings = "", const std::vector<std::string>& args = {})
    {
        ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory_, "display = window\n" + settings);
        run.args.insert(run.args.end(), args.begin(), args.end());
        run.environment = {"DISPLAY=" + server_.Display()};
        run.timeout_ms = 30000;
        program_ = std::make_unique<Child>(run);
        window_ = server_.FindWindow("spincloud");
        ASSERT_FALSE(window_.empty());
        server_.Client({"xdotool", "windowfocus", "--sync", window_});
    }

    // The pause after the key gives the demo time to act; without it a title or overlay read next
    // could still show the old state.
    void Key(const std::string& key, std::chrono::milliseconds then = 300ms)
    {
        server_.Client({"xdotool", "key", "--window", window_, key});
        std::this_thread::sleep_for(then);
    }

    std::string Title() const
    {
        std::string title = server_.Client({"xdotool", "getwindowname", window_});
        while (!title.empty() && title.back() == '\n')
            title.pop_back();
        return title;
    }

    ProcessResult EndWithEscape()
    {
        Key("Escape", 0ms);
        ProcessResult result = program_->Wait();
        EXPECT_EQ(result.exit_code, 0) << result.err << " killed by " << result.killed_by << (result.timed_out ? ", timed out" : "");
        EXPECT_EQ(result.out, "");
        return result;
    }

    // Members are destroyed from last to first, so the program goes before its folder and before
    // the X server it draws on. Keep this order.
    XServer server_;
    TemporaryDirectory directory_;
    std::unique_ptr<Child> program_;
    std::string window_;
};

TEST_F(WindowControlsTest, TheTitleNamesTheSeedAndCtrlF5SavesTheFrameOnScreen)
{
    Start("stats = on\n");
    std::this_thread::sleep_for(300ms);
    const std::string title = Title();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(title, match, std::regex("spincloud — seed ([0-9a-f]{8}) — F1 help — Esc quits")))
        << title;
    Key("ctrl+F5");
    Key("ctrl+F5");
    const ProcessResult result = EndWithEscape();
    const std::vector<Named> shots = NamedFiles(result.err, "screenshot saved to ");
    ASSERT_EQ(shots.size(), 2u) << result.err;
    EXPECT_LT(shots[0].frame, shots[1].frame);
    for (const Named& shot : shots) {
        EXPECT_EQ(shot.seed, match[1].str()) << "the seed of the title";
        ExpectScreenshotReplays(directory_.Path(), shot);
    }
    EXPECT_NE(result.err.find("frames a second, seed " + match[1].str()), std::string::npos)
        << "the statistics line names the seed: " << result.err;
}

TEST_F(WindowControlsTest, CtrlF7RecordsThePagesShownUntilPressedAgain)
{
    Start();
    Key("ctrl+F7");
    EXPECT_NE(Title().find(" — recording — "), std::string::npos) << Title();
    // With the 300 ms inside Key this makes 0.7 s of recording; at about 70 frames a second that
    // is 49 pictures.
    std::this_thread::sleep_for(400ms);
    Key("ctrl+F7");
    EXPECT_EQ(Title().find("recording"), std::string::npos) << Title();
    const ProcessResult result = EndWithEscape();
    long pictures = 0;
    Named file;
    ASSERT_TRUE(Recorded(result.err, pictures, file)) << result.err;
    EXPECT_NE(result.err.find("recording to " + file.name), std::string::npos) << result.err;
    EXPECT_GT(pictures, 20) << "about 50 pictures in 0.7 s";
    ExpectRecordingReplays(directory_.Path(), file, pictures);
}

TEST_F(WindowControlsTest, ARecordingEndedByEscapePlaysToItsEnd)
{
    Start();
    Key("ctrl+F7", 500ms);
    // Ctrl+F7 is not pressed again: Escape itself has to finish the file and report it.
    const ProcessResult result = EndWithEscape();
    long pictures = 0;
    Named file;
    ASSERT_TRUE(Recorded(result.err, pictures, file)) << result.err;
    ExpectRecordingReplays(directory_.Path(), file, pictures);
    std::vector<std::string> files = directory_.Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"bgi", "bgi/EGAVGA.BGI", file.name})) << "no file left unfinished";
}

TEST_F(WindowControlsTest, AltPauseAndCtrlF6HoldTheDemoAndEscapeStillEndsIt)
{
    Start();
    Key("alt+Pause");
    EXPECT_NE(Title().find(" — paused — "), std::string::npos) << Title();
    Key("ctrl+F5", 400ms);
    // Still the frame of the shot before, so the name is taken and this file gets a -N suffix,
    // which NamedFiles accepts.
    Key("ctrl+F5");
    Key("ctrl+F6");  // the other key for it
    EXPECT_EQ(Title().find("paused"), std::string::npos) << Title();
    Key("ctrl+F5");
    Key("ctrl+F6");
    EXPECT_NE(Title().find("paused"), std::string::npos) << Title();
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = EndWithEscape();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    const std::vector<Named> shots = NamedFiles(result.err, "screenshot saved to ");
    ASSERT_EQ(shots.size(), 3u) << result.err;
    EXPECT_EQ(shots[0].frame, shots[1].frame) << "no frame passes while paused";
    EXPECT_GT(shots[2].frame, shots[1].frame) << "and the demo goes on once resumed";
    // Paused for a second, resumed for 0.3 s: had the display's clock run on, the demo would
    // have caught up some 70 frames at once.
    EXPECT_LT(shots[2].frame - shots[1].frame, 50) << "no burst of frames on resuming";
    // A frame reached after a pause must still follow from the seed alone, as if there had been no
    // pause.
    ExpectScreenshotReplays(directory_.Path(), shots[2]);
}

// The ink of the overlay's letters in the bottom eighth of a screenshot, where the notices go.
long NoticeInk(const Screenshot& shot)
{
    long ink = 0;
    for (int y = shot.height * 7 / 8; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            ink += (shot.At(x, y) & 0xFFFFFF) == OverlayInk;
    return ink;
}

// The ink of `text` as a notice on a window of that size.
long InkOfNotice(const std::string& text, int width, int height)
{
    long ink = 0;
    for (const OverlayRect& stroke : LayOutOverlay({text}, OverlayPlace::BottomLeft, width, height).strokes)
        ink += static_cast<long>(stroke.width) * stroke.height;
    return ink;
}

// Started in the home folder (from a desktop's menu) or in one that cannot be written, the
// screenshot goes to spincloud/ in the pictures folder, as xdg-user-dir finds it, and the notice
// over the picture says where.
TEST_F(WindowControlsTest, ScreenshotsGoToThePicturesFolderWhenTheCurrentOneCannotBeWritten)
{
    struct Case {
        const char* name;
        bool folder_gone;          // the current folder removed once started; else it is $HOME
        bool pictures_variable;    // XDG_PICTURES_DIR set to <home>/pictures
        const char* user_dirs;     // <home>/config/user-dirs.dirs, or null
        const char* pictures;      // under <home>
    };
    const Case cases[] = {
        {"the current folder gone", true, true, nullptr, "pictures"},
        {"the home folder, XDG_PICTURES_DIR", false, true, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "pictures"},
        {"the home folder, user-dirs.dirs", false, false, "# xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "Bilder"},
        {"the home folder, neither", false, false, nullptr, "Pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory home;
        const std::string folder = c.folder_gone ? home.Path() + "/run" : home.Path();
        home.Write((c.folder_gone ? "run/" : "") + std::string("bgi/EGAVGA.BGI"), "spincloud-driver 1\ndisplay = window\n");
        if (c.user_dirs != nullptr)
            home.Write("config/user-dirs.dirs", c.user_dirs);
        ProcessRun run;
        run.args = {SPINCLOUD_PROGRAM};
        run.directory = folder;
        run.environment = {"DISPLAY=" + server_.Display(), "HOME=" + home.Path(),
                           "XDG_CONFIG_HOME=" + home.Path() + "/config",
                           c.pictures_variable ? "XDG_PICTURES_DIR=" + home.Path() + "/pictures" : "XDG_PICTURES_DIR"};
        run.timeout_ms = 30000;
        program_ = std::make_unique<Child>(run);
        window_ = server_.FindWindow("spincloud");
        ASSERT_FALSE(window_.empty());
        server_.Client({"xdotool", "windowfocus", "--sync", window_});
        // The folder it was started in is gone (as root, permissions would not stop a write).
        if (c.folder_gone) {
            ASSERT_EQ(RunTool({"rm", "-r", folder}).exit_code, 0);
        }
        Key("ctrl+F5");
        Screenshot with_notice;
        ASSERT_TRUE(TakeScreenshot(server_, window_, with_notice));
        std::this_thread::sleep_for(300ms);
        server_.Client({"xdotool", "windowfocus", "--sync", window_, "key", "Escape"});
        const ProcessResult result = program_->Wait();
        EXPECT_EQ(result.exit_code, 0) << result.err;
        // The next case's window is not this one's, still closing.
        for (int i = 0; i < 50 && !server_.Client({"xdotool", "search", "--name", "^spincloud"}).empty(); ++i)
            std::this_thread::sleep_for(100ms);
        const std::string pictures = home.Path() + "/" + c.pictures + "/spincloud";
        const std::vector<Named> shots = NamedFiles(result.err, "screenshot saved to " + pictures + "/");
        ASSERT_EQ(shots.size(), 1u) << result.err;
        ExpectScreenshotReplays(pictures, shots[0]);
        EXPECT_EQ(NoticeInk(with_notice), InkOfNotice("screenshot saved to " + pictures + "/" + shots[0].name,
                                                       with_notice.width, with_notice.height))
            << "the notice says where";
    }
}

TEST_F(WindowControlsTest, ASeedGivenReplaysAndTheHelpMarksAndNoticesShowOnlyOnScreen)
{
    Start("", {"--seed", "0x1a2b3c4d"});
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Title(), "spincloud — seed 1a2b3c4d — F1 help — Esc quits");
    EXPECT_EQ(OverlayOn(server_, window_).ground, 0) << "nothing over the picture at first";
    Key("ctrl+F7");
    const OverlaySeen recording = OverlayOn(server_, window_);
    EXPECT_GT(recording.ground_top_right, 500) << "the recording mark";
    EXPECT_GT(recording.ground_bottom_left, 500) << "the notice of the recording's file";
    Key("F1");
    const OverlaySeen help = OverlayOn(server_, window_);
    EXPECT_GT(help.ground_middle, 20000) << "the help's box";
    EXPECT_GT(help.ink_middle, 1000) << "its letters";
    EXPECT_EQ(help.ground_top_left, 0) << "no paused marker";
    Key("ctrl+F5");  // the program's own keys leave the help where it is
    Screenshot with_notice;
    ASSERT_TRUE(TakeScreenshot(server_, window_, with_notice));
    Key("alt+Pause");
    const OverlaySeen paused = OverlayOn(server_, window_);
    EXPECT_GT(paused.ground_top_left, 500) << "the paused marker";
    EXPECT_GT(paused.ground_middle, 20000) << "and the help";
    Key("ctrl+F5");
    Key("ctrl+F6");
    EXPECT_EQ(OverlayOn(server_, window_).ground_top_left, 0) << "resumed: no marker";
    Key("a");  // a key for the demo hides the help
    const OverlaySeen hidden = OverlayOn(server_, window_);
    EXPECT_EQ(hidden.ground_middle + hidden.ink_middle, 0) << "the help hidden";
    EXPECT_GT(hidden.ground_top_right, 500) << "still recording";
    Key("ctrl+F7");
    EXPECT_EQ(OverlayOn(server_, window_).ground_top_right, 0) << "the recording mark gone with the recording";
    // The last notice ("recorded N pictures") shows for 4 s from when the recording is finished,
    // which a busy run takes its time over; then nothing of it is left.
    int left = -1;
    for (int attempt = 0; attempt < 60 && left != 0; ++attempt) {
        std::this_thread::sleep_for(attempt == 0 ? 4000ms : 250ms);
        left = OverlayOn(server_, window_).ground;
    }
    EXPECT_EQ(left, 0) << "the notices gone after a few seconds";
    const ProcessResult result = EndWithEscape();
    const std::vector<Named> shots = NamedFiles(result.err, "screenshot saved to ");
    ASSERT_EQ(shots.size(), 2u) << result.err;
    EXPECT_EQ(NoticeInk(with_notice), InkOfNotice("screenshot saved to " + shots[0].name, with_notice.width,
                                                   with_notice.height))
        << "the notice names the screenshot's file";
    for (const Named& shot : shots) {
        EXPECT_EQ(shot.seed, "1a2b3c4d") << "the seed given";
        ExpectScreenshotReplays(directory_.Path(), shot);  // the capture tool's pixels: nothing over them
    }
    long pictures = 0;
    Named file;
    ASSERT_TRUE(Recorded(result.err, pictures, file)) << result.err;
    EXPECT_EQ(file.seed, "1a2b3c4d");
    ExpectRecordingReplays(directory_.Path(), file, pictures);
}

// capture = shown: Ctrl+F5 saves the picture at the window's size and scaling, the pixels the
// window shows without what is drawn over them; Ctrl+F7 records at the largest whole scale of the
// page the window's picture holds.
TEST_F(WindowControlsTest, CaptureShownSavesThePictureAsTheWindowShowsIt)
{
    Start("capture = shown\n", {"--seed", "0x1a2b3c4d"});
    server_.Client({"xdotool", "windowsize", "--sync", window_, "1000", "700"});
    Key("alt+Pause");
    Key("ctrl+F5");
    std::this_thread::sleep_for(4500ms);  // the notice gone
    Screenshot window;
    ASSERT_TRUE(TakeScreenshot(server_, window_, window));
    ASSERT_EQ(window.width, 1000);
    ASSERT_EQ(window.height, 700);
    Key("ctrl+F6");
    server_.Client({"xdotool", "windowsize", "--sync", window_, "1280", "960"});
    std::this_thread::sleep_for(300ms);
    Key("ctrl+F7", 500ms);
    Key("ctrl+F7");
    const ProcessResult result = EndWithEscape();
    const std::vector<Named> shots = NamedFiles(result.err, "screenshot saved to ");
    ASSERT_EQ(shots.size(), 1u) << result.err;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadPngRgb(directory_.Path() + "/" + shots[0].name, width, height, rgb));
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 700);
    long differing = 0, lit = 0, overlay = 0;
    for (int y = 0; y < std::min(height, window.height); ++y)
        for (int x = 0; x < std::min(width, window.width); ++x) {
            const size_t at = (static_cast<size_t>(y) * width + x) * 3;
            const uint32_t saved = static_cast<uint32_t>(rgb[at] << 16 | rgb[at + 1] << 8 | rgb[at + 2]);
            lit += saved != 0;
            overlay += saved == OverlayGround || saved == OverlayInk;
            // The window shows the paused marker at the top left; the rest is the same pixels.
            if (y >= window.height / 8 || x >= window.width / 4)
                differing += saved != (window.At(x, y) & 0xFFFFFF);
        }
    EXPECT_GT(lit, 2000) << "the cloud";
    EXPECT_EQ(differing, 0) << "the window's pixels";
    EXPECT_EQ(overlay, 0) << "nothing drawn over the picture";
    long pictures = 0;
    Named file;
    ASSERT_TRUE(Recorded(result.err, pictures, file)) << result.err;
    const ProcessResult probe = RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of",
                                         "default=noprint_wrappers=1", directory_.Path() + "/" + file.name});
    EXPECT_EQ(probe.out, "width=1280\nheight=960\n") << "twice the page, as the 1280x960 window";
}

class TerminalControlsTest : public testing::Test {
protected:
    std::unique_ptr<Tmux> Start(const std::string& args = "", int columns = 160, int rows = 50)
    {
        directory_.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
        const std::string command = "cd '" + directory_.Path() + "' && '" SPINCLOUD_PROGRAM "' " + args +
                                    " 2> err.txt; echo \"exit=$?\"; sleep 60";
        return std::make_unique<Tmux>(command, columns, rows, std::vector<std::string>{"DISPLAY", "WAYLAND_DISPLAY"});
    }

    TemporaryDirectory directory_;
};

TEST_F(TerminalControlsTest, CtrlF5AndCtrlF7InATerminal)
{
    auto pane = Start();
    std::this_thread::sleep_for(500ms);
    pane->SendKeys({"C-F5"});
    std::this_thread::sleep_for(300ms);
    pane->SendKeys({"C-F7"});
    std::this_thread::sleep_for(500ms);
    // Paused, a screenshot, the recording stopped, resumed: the recording ends on the frame of
    // the screenshot.
    for (const char* key : {"C-F6", "C-F5", "C-F7", "C-F6"}) {
        pane->SendKeys({key});
        std::this_thread::sleep_for(200ms);
    }
    pane->SendKeys({"Escape"});
    ASSERT_TRUE(pane->WaitFor("exit=0", 5000)) << "the keys did not reach the demo as Escape would";
    // Read after exit=0 has appeared, when the program has written its last message.
    const std::string err = ReadFile(directory_.Path() + "/err.txt");
    const std::vector<Named> shots = NamedFiles(err, "screenshot saved to ");
    ASSERT_EQ(shots.size(), 2u) << err;
    long pictures = 0;
    Named file;
    ASSERT_TRUE(Recorded(err, pictures, file)) << err;
    // The last of 50 pictures from frame 120 is frame 169, not 170.
    EXPECT_EQ(shots[1].frame, file.frame + pictures - 1) << "the recording paused with the demo";
    for (const Named& shot : shots)
        ExpectScreenshotReplays(directory_.Path(), shot);
    ExpectRecordingReplays(directory_.Path(), file, pictures);
}

// Whether some line of the pane holds `text`.
bool PaneShows(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The help over the picture, a line a key, whole at any width it fits; the pause, the recording
// and the notices on the status line, with F1 named there.
TEST_F(TerminalControlsTest, ASeedGivenReplaysAndTheHelpAndTheStatusLineShowOverThePicture)
{
    auto pane = Start("--seed=0x1a2b3c4d");
    std::this_thread::sleep_for(500ms);
    const auto last_line = [&pane] {
        const std::vector<std::string> lines = pane->Capture();
        return lines.empty() ? std::string() : lines.back();
    };
    const std::vector<std::string> help = DemoHelpLines(InTerminal);
    ASSERT_GE(help.size(), 6u);
    EXPECT_EQ(last_line().find("F1"), std::string::npos) << last_line();
    pane->SendKeys({"F1"});
    ASSERT_TRUE(pane->WaitFor(help.back(), 3000));
    for (const std::string& line : help)
        EXPECT_TRUE(PaneShows(pane->Capture(), line)) << "the help's line '" << line << "'";
    pane->SendKeys({"C-F5"});  // the program's own keys leave the help where it is
    ASSERT_TRUE(pane->WaitFor("screenshot saved to spincloud-1a2b3c4d-", 3000)) << last_line();
    EXPECT_NE(last_line().find("| F1 help"), std::string::npos) << "on the last line: " << last_line();
    EXPECT_TRUE(PaneShows(pane->Capture(), help.front()));
    pane->SendKeys({"x"});  // a key for the demo hides it
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(PaneShows(pane->Capture(), help.front()));
    pane->SendKeys({"?"});  // for terminals without F1
    ASSERT_TRUE(pane->WaitFor(help.front(), 3000));
    pane->SendKeys({"?"});
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(PaneShows(pane->Capture(), help.front()));
    pane->SendKeys({"C-F7"});
    ASSERT_TRUE(pane->WaitFor("recording: Ctrl+F7 stops | recording to spincloud-1a2b3c4d-", 3000)) << last_line();
    pane->SendKeys({"C-F6"});
    ASSERT_TRUE(pane->WaitFor("paused: Ctrl+F6 resumes, Escape ends the demo | recording: Ctrl+F7 stops", 3000))
        << last_line();
    pane->SendKeys({"C-F5"});
    std::this_thread::sleep_for(300ms);
    pane->SendKeys({"C-F6"});
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(last_line().find("paused"), std::string::npos) << last_line();
    pane->SendKeys({"C-F7"});
    ASSERT_TRUE(pane->WaitFor("recorded ", 3000)) << last_line();
    std::this_thread::sleep_for(4500ms);
    EXPECT_EQ(last_line().find("F1 help"), std::string::npos) << "the notice gone after a few seconds: " << last_line();
    EXPECT_GT(CountBrailleCells(pane->Capture()), 50) << "the picture drawn again under the text";
    pane->SendKeys({"Escape"});
    ASSERT_TRUE(pane->WaitFor("exit=0", 5000));
    const std::string err = ReadFile(directory_.Path() + "/err.txt");
    const std::vector<Named> shots = NamedFiles(err, "screenshot saved to ");
    ASSERT_EQ(shots.size(), 2u) << err;
    for (const Named& shot : shots) {
        EXPECT_EQ(shot.seed, "1a2b3c4d") << "the seed given";
        ExpectScreenshotReplays(directory_.Path(), shot);
    }
}

// At 50 columns every line of the help is still there whole.
TEST_F(TerminalControlsTest, TheHelpFitsANarrowTerminal)
{
    auto pane = Start("", 50, 20);
    std::this_thread::sleep_for(500ms);
    pane->SendKeys({"F1"});
    const std::vector<std::string> help = DemoHelpLines(InTerminal);
    ASSERT_TRUE(pane->WaitFor(help.back(), 3000));
    for (const std::string& line : help)
        EXPECT_TRUE(PaneShows(pane->Capture(), line)) << "the help's line '" << line << "'";
    pane->SendKeys({"Escape"});
    EXPECT_TRUE(pane->WaitFor("exit=0", 5000));
}

}  // namespace
