/*
 * Starts Xvfb on a display number the server picks itself, and runs X tools against it to find
 * windows, take screenshots and count overlay colours. The constructor blocks until the server
 * reports its number, and Client passes that display to each tool it runs. Stop ends the window
 * manager before the server it is connected to.
 */
#include "support/xserver.h"

#include "support/png_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

XServer::XServer(int screens, const std::string& size)
{
    const std::string screen = size + "x24";
    int ready[2];
    if (pipe(ready) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        const int quiet = open("/dev/null", O_WRONLY);  // the server must not hold the test's output
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        // The writing end stays open across exec, and Xvfb writes its display number there once it
        // is ready for clients.
        const std::string fd = std::to_string(ready[1]);
        if (screens == 2)
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-screen", "1",
                   screen.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this close, the read below would wait forever if the server failed to start.
    close(ready[1]);
    std::string number;
    char c = 0;
    // Reads up to the newline: "12" gives display ":12". If the server ends first, the pipe closes
    // and display_ is not set.
    while (read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (!number.empty())
        display_ = ":" + number;
}

XServer::~XServer() { Stop(); }

void XServer::Stop()
{
    window_manager_.reset();
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        // Makes Stop repeatable: the destructor calls it again after an explicit Stop.
        pid_ = -1;
    }
}

bool XServer::StartWindowManager()
{
    ProcessRun run;
    run.args = {"openbox", "--sm-disable"};
    run.environment = {"DISPLAY=" + display_};
    run.keep_output = false;  // nobody reads it: a full pipe would stop the window manager
    window_manager_ = std::make_unique<Child>(run);
    // A started process may not manage windows yet; wmctrl prints its details only once a window
    // manager answers on the display.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(50)))
        if (!Client({"wmctrl", "-m"}).empty())
            return true;
    return false;
}

std::string XServer::Client(std::vector<std::string> args, int* exit_code) const
{
    ProcessRun run;
    run.args = std::move(args);
    run.environment = {"DISPLAY=" + display_};
    run.timeout_ms = 10000;
    const ProcessResult result = RunProcess(run);
    if (exit_code != nullptr)
        *exit_code = result.exit_code;
    return result.out;
}

std::string XServer::FindWindow(const std::string& title, int timeout_ms) const
{
    for (int waited = 0; waited <= timeout_ms; waited += 50) {
        // The title must start the name and be followed by a space or the end: "Spin" finds "Spin
        // 2" but not "Spinner".
        const std::string ids = Client({"xdotool", "search", "--name", "^" + title + "($| )"});
        // xdotool prints one id a line; the first is taken.
        if (!ids.empty())
            return ids.substr(0, ids.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

bool TakeScreenshot(const XServer& server, const std::string& window, Screenshot& shot)
{
    char name[] = "/tmp/spincloud-shot-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return false;
    // Only the reserved name is needed, as import writes the file by path.
    close(fd);
    // PNG24: a screenshot saved plainly may come out as greyscale. A window that is being
    // reconfigured (resized, reparented by the window manager) may fail one grab: a few tries.
    std::vector<uint8_t> rgb;
    bool ok = false;
    for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int code = 0;
        server.Client({"import", "-window", window, std::string("PNG24:") + name}, &code);
        ok = code == 0 && ReadPngRgb(name, shot.width, shot.height, rgb);
    }
    shot.pixels.resize(rgb.size() / 3);
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        shot.pixels[i] = static_cast<uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    unlink(name);
    return ok;
}

OverlaySeen OverlayOn(const XServer& server, const std::string& window)
{
    Screenshot shot;
    OverlaySeen seen;
    if (!TakeScreenshot(server, window, shot)) {
        // The failure is not fatal, so the test carries on with an untouched result.
        ADD_FAILURE() << "no screenshot of window " << window;
        return seen;
    }
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t pixel = shot.At(x, y) & 0xFFFFFF;
            seen.ground += pixel == 0x0000AA;
            seen.ink += pixel == 0xFFFF55;
            // Top and bottom are an eighth of the height each, in whole rows: at 350 rows, top is
            // y below 43 and bottom is y from 306, leaving 43 to 305 as the middle.
            const bool ground = pixel == 0x0000AA, top = y < shot.height / 8, bottom = y >= shot.height * 7 / 8;
            seen.ground_top_left += ground && x < shot.width / 4 && top;
            seen.ground_top_right += ground && x >= shot.width * 3 / 4 && top;
            // Covers the left three quarters, unlike the single quarter at the top: at width 640,
            // x below 480 here and below 160 there.
            seen.ground_bottom_left += ground && x < shot.width * 3 / 4 && bottom;
            seen.ground_middle += ground && !top && !bottom;
            seen.ink_middle += pixel == 0xFFFF55 && !top && !bottom;
        }
    return seen;
}
