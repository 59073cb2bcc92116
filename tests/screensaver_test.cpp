// spincloud as a screensaver's hack: on the root window, in a window of another client named on
// the command line or by $XSCREENSAVER_WINDOW, and under Debian's xscreensaver daemon, run as an
// unprivileged user made for the test (the daemon runs no hacks as root).
#include "support/png_file.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>  // after GoogleTest, whose names Xlib's macros (None) would take
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <pwd.h>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A plain black window of the test's own X client, as a screensaver makes one for its hack.
class ForeignWindow {
public:
    ForeignWindow(const XServer& server, int width, int height, bool input_only = false)
    {
        display_ = XOpenDisplay(server.Display().c_str());
        if (display_ == nullptr)
            return;
        if (input_only)
            window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, width, height, 0, 0, InputOnly,
                                    CopyFromParent, 0, nullptr);
        else
            window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, width, height, 0, 0, 0);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~ForeignWindow()
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    unsigned long Id() const { return window_; }
    void Resize(int width, int height)
    {
        XResizeWindow(display_, window_, width, height);
        XSync(display_, False);
    }
    Display* Connection() const { return display_; }

private:
    Display* display_ = nullptr;
    unsigned long window_ = 0;
};

std::string Hex(unsigned long id, bool upper)
{
    char text[32];
    std::snprintf(text, sizeof text, upper ? "0x%lX" : "0x%lx", id);
    return text;
}

struct Lit {
    long greys = 0;   // the palette's, or blends of them with black where the picture is scaled sharp
    long others = 0;  // lit in any other colour
};

Lit Count(const Screenshot& shot, const std::function<bool(int, int)>& counted = nullptr)
{
    Lit lit;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            if (counted && !counted(x, y))
                continue;
            const uint32_t pixel = shot.At(x, y);
            if (pixel != 0 && pixel >> 16 == (pixel >> 8 & 0xFF) && (pixel >> 8 & 0xFF) == (pixel & 0xFF))
                ++lit.greys;
            else if (pixel != 0)
                ++lit.others;
        }
    return lit;
}

// The root window of screen `screen` (":N.screen") as 0xRRGGBB pixels.
bool ScreenshotOfScreen(const XServer& server, const std::string& screen, Screenshot& shot)
{
    TemporaryDirectory folder;
    const std::string file = folder.Path() + "/screen.png";
    int code = 0;
    server.Client({"import", "-display", server.Display() + "." + screen, "-window", "root", "PNG24:" + file}, &code);
    std::vector<uint8_t> rgb;
    if (code != 0 || !ReadPngRgb(file, shot.width, shot.height, rgb))
        return false;
    shot.pixels.resize(rgb.size() / 3);
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        shot.pixels[i] = static_cast<uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    return true;
}

class ScreensaverTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.Started()) << "Xvfb did not start"; }

    std::unique_ptr<Child> Start(std::vector<std::string> args, std::vector<std::string> environment = {},
                                 const std::string& settings = "display = window\nstats = on\n")
    {
        ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory_, settings);
        run.args.insert(run.args.end(), args.begin(), args.end());
        run.environment = {"DISPLAY=" + server_.Display(), "XSCREENSAVER_WINDOW", "WAYLAND_DISPLAY"};
        run.environment.insert(run.environment.end(), environment.begin(), environment.end());
        run.timeout_ms = 20000;
        return std::make_unique<Child>(run);
    }

    // Runs the hack with `args` (and `environment` where not empty), which it must refuse: exit
    // code 2, nothing on standard output, one line on standard error.
    ProcessResult Refused(const std::vector<std::string>& args, const std::string& environment)
    {
        std::vector<std::string> variables;
        if (!environment.empty())
            variables.push_back(environment);
        ProcessResult result = Start(args, variables)->Wait();
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        return result;
    }

    // Waits until `window` shows a cloud: many points, all grey.
    bool ShowsACloud(const std::string& window, Screenshot& shot) { return ShowsACloud(server_, window, shot); }

    // The same on `server`; "root" or "root N" is the root window of screen N.
    static bool ShowsACloud(const XServer& server, const std::string& window, Screenshot& shot)
    {
        for (int attempt = 0; attempt < 60; ++attempt) {
            if (window.rfind("root ", 0) == 0 ? ScreenshotOfScreen(server, window.substr(5), shot)
                                               : TakeScreenshot(server, window, shot)) {
                const Lit lit = Count(shot);
                if (lit.greys > 300 && lit.others == 0)
                    return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    XServer server_;
    TemporaryDirectory directory_;
};

struct FormCase {
    const char* what;
    std::vector<std::string> args;
    std::string environment;  // "%s" stands for the window's id where it has one
    bool in_the_window;       // else on the root window
};

// Every way a screensaver names where to draw; each draws there, takes no key, and SIGTERM ends
// it at once and quietly with the signal's code, the root window given its background back.
TEST_F(ScreensaverTest, DrawsWhereTheArgumentsOrTheEnvironmentSay)
{
    ForeignWindow window(server_, 400, 300);
    ASSERT_NE(window.Id(), 0u);
    const std::string upper = Hex(window.Id(), true), lower = Hex(window.Id(), false);
    const std::string decimal = std::to_string(window.Id());
    const FormCase cases[] = {
        {"-root", {"-root"}, "", false},
        {"--root", {"--root"}, "", false},
        {"-window-id 0x...", {"-window-id", upper}, "", true},
        {"--window-id 0x... (lower case)", {"--window-id", lower}, "", true},
        {"--window-id=decimal", {"--window-id=" + decimal}, "", true},
        {"XSCREENSAVER_WINDOW upper case hex", {}, "XSCREENSAVER_WINDOW=" + upper, true},
        {"-root with XSCREENSAVER_WINDOW lower case hex, as the daemon starts it", {"-root"},
         "XSCREENSAVER_WINDOW=" + lower, true},
        {"XSCREENSAVER_WINDOW decimal", {}, "XSCREENSAVER_WINDOW=" + decimal, true},
        // The variable whatever else the line holds, as a programs: line of the daemon's gives it.
        {"XSCREENSAVER_WINDOW with --stats", {"--stats"}, "XSCREENSAVER_WINDOW=" + upper, true},
        {"XSCREENSAVER_WINDOW with --seed", {"--seed=1"}, "XSCREENSAVER_WINDOW=" + upper, true},
        {"XSCREENSAVER_WINDOW with --timing and --display=window", {"--timing=vga", "--display=window"},
         "XSCREENSAVER_WINDOW=" + lower, true},
        {"--window-id first, a garbled variable not read", {"--window-id", decimal}, "XSCREENSAVER_WINDOW=zz", true},
        {"XScreenSaver's standard arguments", {"-root", "-fps", "-install", "-window", "-visual", "0x21"},
         "XSCREENSAVER_WINDOW=" + lower, true},
        {"-noinstall and -no-fps on the root", {"-noinstall", "--root", "-no-fps"}, "", false},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> environment;
        if (!c.environment.empty())
            environment.push_back(c.environment);
        auto program = Start(c.args, environment);
        const std::string target = c.in_the_window ? decimal : "root";
        Screenshot shot;
        EXPECT_TRUE(ShowsACloud(target, shot));
        if (!c.in_the_window) {
            EXPECT_EQ(shot.width, 1920);
            EXPECT_EQ(shot.height, 1200);
        }
        server_.Client({"xdotool", "key", "Escape"});
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(program->Running()) << "a hack has no keyboard of its own";
        const auto start = std::chrono::steady_clock::now();
        kill(program->Pid(), SIGTERM);
        const ProcessResult result = program->Wait();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
        EXPECT_EQ(result.exit_code, 128 + SIGTERM) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.find("ended by signal"), std::string::npos) << "a hack ends quietly: " << result.err;
        if (!c.in_the_window) {
            ASSERT_TRUE(TakeScreenshot(server_, "root", shot));
            EXPECT_EQ(Count(shot).greys, 0) << "the root window has its background back";
        }
    }
}

// SDL holds the X server's screensaver off while it has a window of its own (as a demo should):
// the server's saver, due a second after the last input, stays off. A hack must not hold it off.
TEST_F(ScreensaverTest, NeverHoldsTheScreensaverOff)
{
    Display* display = XOpenDisplay(server_.Display().c_str());
    ASSERT_NE(display, nullptr);
    XSetScreenSaver(display, 1, 600, DefaultBlanking, DefaultExposures);  // on after a second without input
    XSync(display, False);
    const auto state = [&] {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
        const int saver_state = info->state;
        XFree(info);
        return saver_state;
    };
    const struct {
        std::vector<std::string> args;
        int state;  // two seconds later
    } cases[] = {{{}, ScreenSaverOff}, {{"--root"}, ScreenSaverOn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "its own window" : c.args[0]);
        XForceScreenSaver(display, ScreenSaverReset);
        XSync(display, False);
        auto program = Start(c.args);
        std::this_thread::sleep_for(2500ms);
        EXPECT_EQ(state(), c.state);
        kill(program->Pid(), SIGTERM);
        EXPECT_EQ(program->Wait().exit_code, 128 + SIGTERM);
    }
    XCloseDisplay(display);
}

// The settings dialog's controls in spincloud.xml, as a hack's users expect them (scaling,
// aspect, a seed, "Show frame rate"), and the command lines the dialog makes of them with every
// control set (arg="..." with its value, an arg-set="..." of each select's options in turn): the
// program takes each, draws the run of that seed in the daemon's window and, with the frame
// rate asked for, says its rate.
TEST_F(ScreensaverTest, TheSettingsDialogsControlsAreOptionsOfTheProgram)
{
    const std::string xml = ReadFile(SPINCLOUD_HACK_DESCRIPTION);
    ASSERT_NE(xml.find("<screensaver name=\"spincloud\""), std::string::npos);
    for (const char* control : {"<select id=\"scaling\"", "<select id=\"aspect\"", "<string id=\"seed\"",
                                "<boolean id=\"showfps\" _label=\"Show frame rate\" arg-set=\"--fps\""})
        EXPECT_NE(xml.find(control), std::string::npos) << control;
    // Each option's values, by its name: "--scaling" takes "nearest" and "integer".
    std::vector<std::pair<std::string, std::vector<std::string>>> options;
    for (const std::string attribute : {" arg=\"", " arg-set=\""})
        for (size_t at = xml.find(attribute); at != std::string::npos; at = xml.find(attribute, at + 1)) {
            const size_t start = at + attribute.size();
            std::string argument = xml.substr(start, xml.find('"', start) - start);
            if (const size_t value = argument.find('%'); value != std::string::npos)
                argument.replace(value, 1, "0x1a2b3c4d");
            const std::string name = argument.substr(0, argument.find('='));
            auto option = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
            if (option == options.end())
                option = options.insert(options.end(), {name, {}});
            option->second.push_back(argument);
        }
    ASSERT_GE(options.size(), 5u);
    EXPECT_EQ(options[0].first, "--root");
    ForeignWindow window(server_, 400, 300);
    for (size_t run = 0; run < 2; ++run) {
        std::vector<std::string> arguments;
        for (const auto& option : options)
            arguments.push_back(option.second[run % option.second.size()]);
        SCOPED_TRACE(arguments[1]);
        auto program = Start(arguments, {"XSCREENSAVER_WINDOW=" + Hex(window.Id(), false)}, "stats = off\n");
        Screenshot shot;
        EXPECT_TRUE(ShowsACloud(std::to_string(window.Id()), shot));
        kill(program->Pid(), SIGTERM);
        const ProcessResult result = program->Wait();
        EXPECT_EQ(result.exit_code, 128 + SIGTERM) << result.err;
        EXPECT_NE(result.err.find(" frames a second"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(", seed 1a2b3c4d"), std::string::npos) << result.err;
    }
}

struct BadFormCase {
    std::vector<std::string> args;
    std::string environment;
};

TEST_F(ScreensaverTest, AWindowIdThatIsNoneIsAClearError)
{
    const BadFormCase cases[] = {
        {{"--window-id=zz"}, ""},       {{"-window-id"}, ""},          {{"--window-id=0"}, ""},
        {{"--window-id=0x1G"}, ""},     {{"--window-id=0x"}, ""},      {{"--window-id=99999999999"}, ""},
        {{"--window-id=0x20000000"}, ""}, {{}, "XSCREENSAVER_WINDOW=garbage"},
        {{"--root"}, "XSCREENSAVER_WINDOW=-1"}, {{}, "XSCREENSAVER_WINDOW=0x4\x01"},
        {{"--display=window"}, "XSCREENSAVER_WINDOW=zz"}, {{"--stats", "--seed=1"}, "XSCREENSAVER_WINDOW=0x"},
    };
    for (const BadFormCase& c : cases) {
        SCOPED_TRACE((c.args.empty() ? "" : c.args[0]) + " " + c.environment);
        const ProcessResult result = Refused(c.args, c.environment);
        EXPECT_EQ(result.err.rfind("spincloud: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("window id"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\x01'), std::string::npos) << "quoted printably";
    }
    // A well-formed id of no window: the display cannot be opened.
    const ProcessResult result = Start({"--window-id=0x1FFFFFFF"})->Wait();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "BGI Error: Graphics not initialized (use InitGraph)\n");
    EXPECT_NE(result.err.find("there is no window 0x1FFFFFFF"), std::string::npos) << result.err;
}

// Each argument once, one window to draw in, and a display that draws in it: else one line and 2.
TEST_F(ScreensaverTest, RepeatedAndConflictingArgumentsAreOneLine)
{
    const struct {
        std::vector<std::string> args;
        std::string environment;
        std::string says;
    } cases[] = {
        {{"--window-id=1", "--window-id=2"}, "", "spincloud: --window-id is given twice"},
        {{"--window-id", "0x5", "-window-id", "0x5"}, "", "spincloud: --window-id is given twice"},
        {{"--root", "--root"}, "", "spincloud: --root is given twice"},
        {{"-root", "--seed=1", "--root"}, "", "spincloud: --root is given twice"},
        {{"--root", "--window-id=0x400001"}, "", "spincloud: --root and --window-id both name the window"},
        {{"--window-id=0x400001", "-root"}, "", "spincloud: --root and --window-id both name the window"},
        {{"--root", "--display=headless"}, "", "spincloud: --display=headless does not draw in the window --root"},
        {{"--window-id=7", "--display", "terminal"}, "", "spincloud: --display=terminal does not draw in the window"},
        {{"--display=headless"}, "XSCREENSAVER_WINDOW=0x400001",
         "spincloud: --display=headless does not draw in the window XSCREENSAVER_WINDOW"},
        {{"-fps", "-fps"}, "", "spincloud: --fps is given twice"},
        {{"-fps", "--stats=off"}, "", "spincloud: --stats is given twice"},
        {{"-no-fps", "-fps"}, "", "spincloud: --fps is --stats=on, and --stats is given twice"},
        {{"-install", "-install"}, "", "spincloud: --install is given twice"},
        {{"--root", "-visual"}, "", "spincloud: --visual needs a visual"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        SCOPED_TRACE(shown + c.environment);
        const ProcessResult result = Refused(c.args, c.environment);
        EXPECT_EQ(result.err.rfind(c.says, 0), 0u) << result.err;
    }
}

// A window that takes input only: the graphics error, the reason in one line, no Xlib dump.
TEST_F(ScreensaverTest, AnInputOnlyWindowIsTheGraphicsError)
{
    ForeignWindow window(server_, 400, 300, true);
    ASSERT_NE(window.Id(), 0u);
    const struct {
        std::vector<std::string> args;
        std::string environment;
    } cases[] = {
        {{"--window-id=" + std::to_string(window.Id())}, ""},
        {{"--root"}, "XSCREENSAVER_WINDOW=" + Hex(window.Id(), false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> environment;
        if (!c.environment.empty())
            environment.push_back(c.environment);
        const ProcessResult result = Start(c.args, environment)->Wait();
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "BGI Error: Graphics not initialized (use InitGraph)\n");
        EXPECT_NE(result.err.find("takes input only"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("X Error"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// What another client's window is: its properties with their values, its size, whether it is
// mapped, and the events its owner selected.
std::string DescribeWindow(Display* display, unsigned long window)
{
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return "no window";
    std::string described = std::to_string(attributes.width) + "x" + std::to_string(attributes.height) +
                            " map state " + std::to_string(attributes.map_state) + " events " +
                            std::to_string(attributes.your_event_mask) + "\n";
    int count = 0;
    Atom* properties = XListProperties(display, window, &count);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        char* name = XGetAtomName(display, properties[i]);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(display, window, properties[i], 0, 1024, False, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success &&
            data != nullptr)
            value.assign(reinterpret_cast<char*>(data), items * static_cast<unsigned long>(format / 8));
        if (data != nullptr)
            XFree(data);
        lines.push_back(std::string(name) + " = " + value);
        XFree(name);
    }
    if (properties != nullptr)
        XFree(properties);
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines)
        described += line + "\n";
    return described;
}

// Drawing in another client's window, and after it, the window is as its owner made it: its
// title, its size, mapped, the events it selected.
TEST_F(ScreensaverTest, LeavesAnotherClientsWindowAsItWas)
{
    ForeignWindow window(server_, 400, 300);
    Display* owner = window.Connection();
    XStoreName(owner, window.Id(), "the daemon's window");
    XSelectInput(owner, window.Id(), KeyPressMask | ButtonPressMask | ExposureMask);
    const std::string before = DescribeWindow(owner, window.Id());
    ASSERT_NE(before.find("WM_NAME = the daemon's window"), std::string::npos) << before;
    const std::vector<std::string> forms[] = {{"--window-id=" + std::to_string(window.Id())}, {"-root", "-fps"}};
    for (const std::vector<std::string>& args : forms) {
        SCOPED_TRACE(args[0]);
        auto program = Start(args, {"XSCREENSAVER_WINDOW=" + Hex(window.Id(), true)});
        Screenshot shot;
        ASSERT_TRUE(ShowsACloud(std::to_string(window.Id()), shot));
        std::this_thread::sleep_for(300ms);  // a title is set as the keys are polled, at every frame
        EXPECT_EQ(DescribeWindow(owner, window.Id()), before) << "while it draws";
        kill(program->Pid(), SIGTERM);
        EXPECT_EQ(program->Wait().exit_code, 128 + SIGTERM);
        EXPECT_EQ(DescribeWindow(owner, window.Id()), before) << "once it has ended";
    }
}

std::string SeedOf(const std::string& err)
{
    const size_t at = err.find(", seed ");
    return at == std::string::npos ? "" : err.substr(at + 7, 8);
}

// Whether the process has made its window's shared-memory picture: its display is open.
bool HasSharedMemory(int pid)
{
    ProcessRun run;
    run.args = {"ipcs", "-m", "-p"};
    return RunProcess(run).out.find(" " + std::to_string(pid) + " ") != std::string::npos;
}

// Four hacks started at once in one window, and two at once on each of two screens' root
// windows: each run its own seed (the time of day alone gives them one seed a hundredth).
TEST_F(ScreensaverTest, HacksStartedTogetherGetSeedsOfTheirOwn)
{
    XServer two_screens(2);
    ASSERT_TRUE(two_screens.Started());
    ForeignWindow window(server_, 320, 200);
    // One driver file for all, written before any of them reads it.
    const ProcessRun demo = DemoRun(SPINCLOUD_PROGRAM, directory_, "display = window\nstats = on\n");
    const auto run = [&](const std::string& display, const std::string& argument) {
        ProcessRun run = demo;
        run.args.push_back(argument);
        run.environment = {"DISPLAY=" + display, "XSCREENSAVER_WINDOW", "WAYLAND_DISPLAY"};
        run.timeout_ms = 20000;
        return std::make_unique<Child>(run);
    };
    std::vector<std::unique_ptr<Child>> programs;
    for (int i = 0; i < 4; ++i)
        programs.push_back(run(server_.Display(), "--window-id=" + std::to_string(window.Id())));
    for (int i = 0; i < 2; ++i)
        for (const char* screen : {".0", ".1"})
            programs.push_back(run(two_screens.Display() + screen, "--root"));
    for (auto& program : programs)
        for (int attempt = 0; attempt < 400 && !HasSharedMemory(program->Pid()) && program->Running(); ++attempt)
            std::this_thread::sleep_for(50ms);
    std::vector<std::string> seeds;
    std::string all;
    for (auto& program : programs) {
        kill(program->Pid(), SIGTERM);
        const ProcessResult result = program->Wait();
        EXPECT_EQ(result.exit_code, 128 + SIGTERM) << result.err;
        seeds.push_back(SeedOf(result.err));
        EXPECT_EQ(seeds.back().size(), 8u) << result.err;
        all += seeds.back() + " ";
    }
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end()) << "a seed twice among " << all;
}

// The window's resizes are followed, down to the settings dialog's small preview: the 4:3
// picture letterboxed in the new size, every lit point in the palette's greys.
TEST_F(ScreensaverTest, FollowsTheWindowsResizesDownToAPreview)
{
    ForeignWindow window(server_, 400, 300);
    auto program = Start({"--window-id=" + std::to_string(window.Id())});
    const std::string id = std::to_string(window.Id());
    Screenshot shot;
    ASSERT_TRUE(ShowsACloud(id, shot));
    struct Size {
        int width, height, top;  // the picture's first row
    };
    for (const Size size : {Size{160, 200, 40}, Size{800, 400, 0}}) {
        window.Resize(size.width, size.height);
        const int picture_height = size.top > 0 ? size.width * 3 / 4 : size.height;
        const int picture_width = picture_height * 4 / 3, left = (size.width - picture_width) / 2;
        const auto in_the_bars = [&](int x, int y) {
            return y < size.top || y >= size.top + picture_height || x < left || x >= left + picture_width;
        };
        long lit_in_picture = 0;
        int of_the_new_size = 0;
        // Until the program has seen the resize, the window holds what it drew at the old size;
        // from its first picture at the new size on, every picture must be laid out for it.
        bool redrawn = false;
        for (int attempt = 0; attempt < 200 && of_the_new_size < 15; ++attempt) {
            ASSERT_TRUE(TakeScreenshot(server_, id, shot));
            if (shot.width != size.width || shot.height != size.height) {
                std::this_thread::sleep_for(20ms);
                continue;
            }
            const Lit bars = Count(shot, in_the_bars);
            const Lit picture = Count(shot, [&](int x, int y) { return !in_the_bars(x, y); });
            redrawn = redrawn || (bars.greys + bars.others == 0 && picture.greys > 0);
            if (!redrawn) {
                std::this_thread::sleep_for(20ms);
                continue;
            }
            ++of_the_new_size;
            EXPECT_EQ(bars.greys + bars.others, 0) << size.width << "x" << size.height;
            EXPECT_EQ(picture.others, 0);
            lit_in_picture = std::max(lit_in_picture, picture.greys);
            std::this_thread::sleep_for(30ms);
        }
        EXPECT_EQ(of_the_new_size, 15) << "the window did not take the size " << size.width << "x" << size.height;
        EXPECT_GT(lit_in_picture, 100) << size.width << "x" << size.height;
    }
    kill(program->Pid(), SIGTERM);
    EXPECT_EQ(program->Wait().exit_code, 128 + SIGTERM);
}

// The most memory the process has held, in MB (the kernel's high-water mark of its resident set).
long PeakMegabytes(int pid)
{
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6) / 1024;
}

// A window as large as X allows, 32767x32767, its middle on the middle of the 1920x1200 screen:
// the hack draws the picture at most as large as the screen there, in hardly more memory than in
// a window of 640x480, and runs on until SIGTERM.
TEST_F(ScreensaverTest, AWindowLargerThanTheScreenIsDrawnAtTheScreensSize)
{
    long usual_peak = 0;
    {
        ForeignWindow usual(server_, 640, 480);
        auto program = Start({"--window-id=" + std::to_string(usual.Id())});
        Screenshot shot;
        ASSERT_TRUE(ShowsACloud(std::to_string(usual.Id()), shot));
        usual_peak = PeakMegabytes(program->Pid());
        kill(program->Pid(), SIGTERM);
        EXPECT_EQ(program->Wait().exit_code, 128 + SIGTERM);
    }
    ForeignWindow window(server_, 32767, 32767);
    XMoveWindow(window.Connection(), window.Id(), 960 - 32767 / 2, 600 - 32767 / 2);
    XSync(window.Connection(), False);
    auto program = Start({"--window-id=" + std::to_string(window.Id())});
    Screenshot shot;
    EXPECT_TRUE(ShowsACloud("root", shot));
    EXPECT_EQ(Count(shot, [](int x, int) { return x < 160 || x >= 1760; }).greys, 0) << "beside the 4:3 picture";
    ASSERT_TRUE(program->Running());
    EXPECT_LT(PeakMegabytes(program->Pid()), usual_peak + 64) << "at 640x480: " << usual_peak << " MB";
    kill(program->Pid(), SIGTERM);
    EXPECT_EQ(program->Wait().exit_code, 128 + SIGTERM);
}

ProcessRun ToolRun(std::vector<std::string> args)
{
    ProcessRun run;
    run.args = std::move(args);
    run.timeout_ms = 10000;
    return run;
}

// An unprivileged user for the daemon, with a home of its own; removed with it.
class DaemonUser {
public:
    DaemonUser() : name_("spincloud-ss" + std::to_string(getpid())), home_("/tmp/" + name_)
    {
        ProcessRun add;
        add.args = {"useradd", "--create-home", "--home-dir", home_, "--shell", "/bin/sh", name_};
        made_ = RunProcess(add).exit_code == 0;
    }
    ~DaemonUser()
    {
        if (made_)
            RunProcess(ToolRun({"userdel", "--remove", "--force", name_}));
    }
    bool Made() const { return made_; }
    const std::string& Name() const { return name_; }
    const std::string& Home() const { return home_; }
    // Runs `args` as this user, in its home, with only the environment a session would give it.
    ProcessRun As(const std::string& display, std::vector<std::string> args) const
    {
        ProcessRun run;
        run.args = {"runuser", "-u", name_, "--", "env", "-i", "HOME=" + home_, "USER=" + name_, "DISPLAY=" + display,
                    "PATH=/usr/local/bin:/usr/bin:/bin"};
        run.args.insert(run.args.end(), args.begin(), args.end());
        run.directory = home_;
        run.timeout_ms = 10000;
        return run;
    }
    // The processes of this user, as "pid command" lines.
    std::string Processes() const { return RunProcess(ToolRun({"ps", "-u", name_, "-o", "pid=,comm="})).out; }

private:
    std::string name_, home_;
    bool made_ = false;
};

// Activated by xscreensaver-command, the daemon starts a hack in its window on each of two
// screens: both show a cloud, each with a seed of its own. Deactivated, the daemon ends them with
// SIGTERM: each ends quietly, as the stock hacks do, and nothing of them is left (no
// process, no shared memory).
TEST_F(ScreensaverTest, RunsUnderTheXscreensaverDaemon)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the daemon runs no hacks as root, and making a user for it needs root";
    DaemonUser user;
    ASSERT_TRUE(user.Made()) << "useradd failed";
    TemporaryDirectory setup;
    setup.Write(".xscreensaver", "mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nsplash: False\n"
                                 "fade: False\nunfade: False\ndpmsEnabled: False\n"
                                 "programs: " SPINCLOUD_PROGRAM " --root \\n\n");
    setup.Write(".config/spincloud/EGAVGA.BGI", "spincloud-driver 1\ndisplay = window\nstats = on\n");
    ASSERT_EQ(RunProcess(ToolRun({"cp", "-r", setup.Path() + "/.", user.Home()})).exit_code, 0);
    ASSERT_EQ(RunProcess(ToolRun({"chown", "-R", user.Name() + ":", user.Home()})).exit_code, 0);

    XServer server(2);
    ASSERT_TRUE(server.Started()) << "Xvfb with two screens did not start";
    // The daemon starts its hacks through the shell, as its user: the program must be where
    // others may reach it (a checkout in root's own home is not).
    if (RunProcess(user.As(server.Display(), {"sh", "-c", "test -x '" SPINCLOUD_PROGRAM "'"})).exit_code != 0)
        GTEST_SKIP() << "the user made for the daemon cannot reach " SPINCLOUD_PROGRAM
                        " (a folder on its way is closed to others)";
    ProcessRun daemon_run = user.As(server.Display(), {"sh", "-c", "exec xscreensaver -no-splash -verbose 2>log"});
    daemon_run.keep_output = false;
    daemon_run.timeout_ms = 120000;
    Child daemon(daemon_run);
    const auto command = [&](const char* what) { return RunProcess(user.As(server.Display(), {"xscreensaver-command", what})); };
    bool answers = false;
    for (int i = 0; i < 100 && !answers; ++i) {
        answers = command("-version").exit_code == 0;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(answers) << "the daemon does not answer";

    ASSERT_EQ(command("-activate").exit_code, 0);
    Screenshot shot;
    for (const char* screen : {"root 0", "root 1"})
        EXPECT_TRUE(ShowsACloud(server, screen, shot)) << screen << ": " << ReadFile(user.Home() + "/log");
    // This daemon's hacks: the user's id may be another one's in a root beside this one, whose
    // processes share these process ids, so only those on this test's X server are counted.
    std::set<std::string> seen;  // the process ids of this daemon's hacks
    const auto hacks = [&] {
        std::istringstream processes(user.Processes());
        long count = 0;
        std::string pid, command;
        while (processes >> pid >> command) {
            const std::string environment = ReadFile("/proc/" + pid + "/environ");
            const bool ours = command == "spincloud" &&
                              (environment.find("DISPLAY=" + server.Display() + '\0') != std::string::npos ||
                               environment.find("DISPLAY=" + server.Display() + '.') != std::string::npos);
            if (ours)
                seen.insert(pid);
            count += ours;
        }
        return count;
    };
    EXPECT_EQ(hacks(), 2) << user.Processes();

    ASSERT_EQ(command("-deactivate").exit_code, 0);
    for (int i = 0; i < 100 && hacks() > 0; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(hacks(), 0) << user.Processes();
    std::this_thread::sleep_for(200ms);
    const std::string log = ReadFile(user.Home() + "/log");
    std::vector<std::string> seeds;
    long ended = 0;
    for (size_t at = log.find("spincloud: "); at != std::string::npos; at = log.find("spincloud: ", at + 1)) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        ended += line.find("ended by signal") != std::string::npos;
        if (const size_t seed = line.find(", seed "); seed != std::string::npos)
            seeds.push_back(line.substr(seed + 7, 8));
    }
    EXPECT_EQ(ended, 0) << "the daemon's SIGTERM ends a hack quietly: " << log;
    ASSERT_EQ(seeds.size(), 2u) << log;
    EXPECT_NE(seeds[0], seeds[1]) << "each screen's run its own seed";
    EXPECT_EQ(log.find("destroyed from outside"), std::string::npos) << log;
    // Shared memory made by the hacks ("shmid owner cpid lpid") is gone with them.
    std::istringstream segments(RunProcess(ToolRun({"ipcs", "-m", "-p"})).out);
    for (std::string line; std::getline(segments, line);) {
        std::istringstream fields(line);
        std::string shmid, owner, creator;
        if (fields >> shmid >> owner >> creator) {
            EXPECT_EQ(seen.count(creator), 0u) << line;
        }
    }
    EXPECT_EQ(seen.size(), 2u);
    command("-exit");
    daemon.Wait();
}

}  // namespace
