/*
 * Runs weston inside a private X server, gives clients the environment to reach it, and turns its
 * screenshots into packed pixels. The constructor waits for the socket, so callers check Started
 * first. The compositor is the member destroyed before its runtime folder and X server.
 */
#include "support/weston.h"

#include "support/png_file.h"

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <thread>

namespace {
constexpr const char* Socket = "spincloud-test";
}

Weston::Weston()
{
    if (!x_.Started())
        return;
    ProcessRun run;
    run.args = {"weston", "--backend=x11-backend.so", "--use-pixman", "--width=1280", "--height=1024",
                "--socket=" + std::string(Socket), "--idle-time=0", "--no-config", "--debug"};
    // The bare WAYLAND_DISPLAY removes an inherited value, keeping weston off any outer
    // compositor.
    run.environment = {"DISPLAY=" + x_.Display(), "XDG_RUNTIME_DIR=" + runtime_.Path(), "WAYLAND_DISPLAY"};
    run.keep_output = false;
    run.timeout_ms = 600000;
    weston_ = std::make_unique<Child>(run);
    const std::string socket = runtime_.Path() + "/" + Socket;
    struct stat status {};
    // Up to 200 waits of 50 ms, about 10 seconds. The socket counts only while the process is
    // alive.
    for (int i = 0; i < 200 && !started_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        started_ = stat(socket.c_str(), &status) == 0 && weston_->Running();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the shell's panel and background
}

void Weston::Kill()
{
    if (weston_ == nullptr)
        return;
    kill(weston_->Pid(), SIGKILL);
    // Reaps the killed process; resetting the pointer makes a second Kill do nothing.
    weston_->Wait();
    weston_.reset();
    started_ = false;
}

std::vector<std::string> Weston::ClientEnvironment() const
{
    return {"XDG_RUNTIME_DIR=" + runtime_.Path(), "WAYLAND_DISPLAY=" + std::string(Socket), "SDL_VIDEODRIVER=wayland",
            "DISPLAY"};
}

bool Weston::TakeScreenshot(Screenshot& shot) const
{
    TemporaryDirectory folder;  // weston-screenshooter writes wayland-screenshot-<time>.png here
    ProcessRun run;
    run.args = {"weston-screenshooter"};
    run.directory = folder.Path();
    run.environment = ClientEnvironment();
    run.timeout_ms = 10000;
    // Exactly one file must appear, since its name is not known beforehand.
    if (RunProcess(run).exit_code != 0 || folder.Files().size() != 1)
        return false;
    std::vector<uint8_t> rgb;
    if (!ReadPngRgb(folder.Path() + "/" + folder.Files()[0], shot.width, shot.height, rgb))
        return false;
    shot.pixels.resize(rgb.size() / 3);
    // Three bytes make one 0xRRGGBB value: 0, 0, 0xAA become 0x0000AA.
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        shot.pixels[i] = static_cast<uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    return true;
}
