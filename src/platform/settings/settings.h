// The display settings: what the driver file, the command line and the page's address set, and
// what the displays and the recordings are given. Read and checked by driver_file.h.
#pragma once

#include "platform/services/display_timing.h"

#include <string>

enum class AspectMode { Crt, Square };
// sharp: every page pixel the same size and weight, blended where it covers part of a window
// pixel; nearest: each window pixel shows one page pixel; integer: nearest, the vertical factor
// a whole number; crt: the monitor's scanlines, beam and grille (scaler.h), sharp where too small.
enum class ScalingMode { Sharp, Nearest, Integer, Crt };
enum class ColourSetting { Auto, Palette256, TrueColour };
// What Ctrl+F5 and Ctrl+F7 keep: the page as the capture tool writes it, or the picture as shown.
enum class CaptureMode { Page, Shown };
// How the terminal view draws: auto asks the terminal (kitty graphics, then sixel, then braille).
enum class TerminalSetting { Auto, Kitty, Sixel, Braille };
// Who scales kitty graphics pictures: the program (as scaling says) or the terminal.
enum class KittyScaling { Own, Terminal };

// The settings a driver file gives, each at the default of its key in Keys (driver_file.cpp).
struct DriverSettings {
    std::string display = "auto";
    AspectMode aspect = AspectMode::Crt;
    int scale = 0;  // 0: auto, the largest of 2 and less that fits the desktop
    ScalingMode scaling = ScalingMode::Sharp;
    TimingMode timing = TimingMode::Vga;
    double refresh_hz = 0;  // 0: auto, what the host display reports
    bool stats = false;
    CaptureMode capture = CaptureMode::Page;
    ColourSetting colours = ColourSetting::Auto;
    TerminalSetting terminal = TerminalSetting::Auto;
    KittyScaling kitty_scaling = KittyScaling::Own;
    bool full_screen = false;  // not a key: the command line's --fullscreen
    bool operator==(const DriverSettings&) const = default;
};
