/*
 * Keeps two pages of one byte per pixel and connects the drawing calls to one display backend at a
 * time. InitGraph chooses and opens the backend, then resets the pages and starts the refresh
 * clock and the demo controls. Drawing changes the active page only, and SetVisualPage passes a
 * page to the backend when the emulated refresh would take it. The state is all in Graphics, whose
 * open pointer decides whether the calls may proceed; CloseDisplayForExit clears it and ends what
 * InitGraph started.
 */
#include "platform/services/graph.h"

#include "platform/controls/demo_controls.h"
#include "platform/display_backend.h"
#include "platform/services/display.h"
#include "platform/services/display_timing.h"
#include "platform/services/key_queue.h"
#include "platform/settings/displays.h"
#include "platform/settings/driver_file.h"
#include "platform/services/port.h"
#include "platform/services/program_end.h"
#include "platform/services/random.h"
#include "platform/settings/screensaver_arguments.h"
#ifdef SPINCLOUD_TERMINAL
#include "platform/terminal/terminal.h"
#endif

#include <cstring>

namespace {

// Each page's puts since it was cleared (PutsOnPage): more than a frame of the demo's points.
constexpr int PutsKept = 8192;
// Positions of the nonzero pixels put on a page, as offsets into it. A pixel put twice is listed
// twice, and one later overwritten with 0 stays listed, so a reader must look at the page for the
// colour. Once known is false the list is incomplete.
struct PutList {
    int32_t at[PutsKept];
    int count = 0;
    bool known = true;
};

struct GraphicsState {
    uint8_t pages[2][PageSize];
    PutList puts[2];
    int visual = 0;
    int active = 0;
    const DisplayBackend* open = nullptr;
    DriverSettings settings;           // of the open display
    // Null exactly while no display is open, so PutPixel needs just this one pointer for both its
    // check and its target. Whatever changes open or active must update it and active_puts too.
    uint8_t* active_pixels = nullptr;  // the active page while a display is open
    PutList* active_puts = nullptr;    // its puts, while the display reads them
    // Stays set after an InitGraph, so later ones use it as well.
    const DisplayBackend* forced = nullptr;
    DriverSettings forced_settings;
};

GraphicsState Graphics;

[[noreturn]] void GraphicsNotInitialized()
{
    EndWithLine(stdout, "BGI Error: Graphics not initialized (use InitGraph)", ExitFailure);
}

void RequireOpen()
{
    if (Graphics.open == nullptr)
        GraphicsNotInitialized();
}

#ifdef SPINCLOUD_TERMINAL
constexpr const char* TerminalHint = "in a terminal it draws there (display = terminal), and ";
#else
constexpr const char* TerminalHint = "";
#endif

const DisplayBackend* OpenChosenBackend(const DriverSettings& settings, double& refresh, std::string& why)
{
    // A display asked for by name is the only one tried: if it fails to open, its own reason is
    // returned and no other takes its place. A listed name without a backend ends in the same
    // message as an unknown one.
    if (settings.display != "auto") {
        for (const DisplayRow* row = DisplaysBegin(); row != DisplaysEnd(); ++row)
            if (settings.display == row->name && row->backend != nullptr)
                return row->backend->open(settings, refresh, why) ? row->backend : nullptr;
        why = "display '" + settings.display + "' is not built into this program";
        return nullptr;
    }
    std::string reasons;
    // Tries the displays in table order and stops at the first that opens. Each failure adds its
    // name and reason, so the final message explains them all.
    for (const DisplayRow* each = DisplaysBegin(); each != DisplaysEnd(); ++each) {
        const DisplayRow& row = *each;
        if (!row.tried_by_auto || row.backend == nullptr)
            continue;
        std::string backend_why;
        if (row.backend->open(settings, refresh, backend_why))
            return row.backend;
        reasons += (reasons.empty() ? "" : "; ") + std::string(row.name) + ": " + backend_why;
    }
    why = "display = auto found no display" + (reasons.empty() ? "" : " (" + reasons + ")") + "; " +
          TerminalHint + "spincloud-capture records it anywhere";
    return nullptr;
}

// The list PutPixel adds page's puts to: none unless the open display reads them.
PutList* KeptPuts(int page)
{
    // Without a display that reads the lists, PutPixel gets a null list and skips the bookkeeping.
    return Graphics.open != nullptr && Graphics.open->reads_puts ? &Graphics.puts[page] : nullptr;
}

}  // namespace

// The mask keeps the index inside the two pages whatever number is passed.
const uint8_t* PagePixels(int page) { return Graphics.pages[page & 1]; }

// Recognises a page by its address, not its content. Any other pointer, or a display that doesn't
// read puts, gets an empty list marked as not known. The result points into the live list, so
// later puts and clears change what it refers to.
PagePuts PutsOnPage(const uint8_t* pixels)
{
    for (int page = 0; page < 2 && KeptPuts(page) != nullptr; ++page)
        if (pixels == Graphics.pages[page])
            return {Graphics.puts[page].at, Graphics.puts[page].count, Graphics.puts[page].known};
    return {nullptr, 0, false};
}

int VisualPage() { return Graphics.visual; }
int ActivePage() { return Graphics.active; }

const DisplayBackend* OpenDisplay() { return Graphics.open; }

void ForceDisplay(const DisplayBackend* backend, const DriverSettings& settings)
{
    Graphics.forced = backend;
    Graphics.forced_settings = settings;
}

void CloseDisplayForExit()
{
    if (Graphics.open == nullptr)
        return;
    const DisplayBackend* backend = Graphics.open;
    // The state is cleared before the backend closes, so a second call made during the closing
    // returns at once.
    Graphics.open = nullptr;
    Graphics.active_pixels = nullptr;
    Graphics.active_puts = nullptr;
    backend->close();
    // Has to follow close, since a display that owns the terminal gives it back there and the line
    // would otherwise land on its picture.
    SayHeldBackFallback();
    EndDemoControls();
    if (Graphics.settings.stats)
        SayLine(DisplayStatistics(SeedAfterRandomize()));
}

void InitGraph(int16_t& GraphDriver, int16_t& GraphMode, const char* PathToDriver)
{
    // A display still open from an earlier InitGraph is closed first, with its statistics, so two
    // are never open together.
    CloseDisplayForExit();
    std::string why;
    const DisplayBackend* backend = nullptr;
    DriverSettings settings;
    double refresh = 0;
    if (GraphDriver != VGA || GraphMode != VGAMed) {
        why = "only the VGA driver's 640x350 mode is available";
    } else if (Graphics.forced != nullptr) {
        settings = Graphics.forced_settings;
        backend = Graphics.forced->open(settings, refresh, why) ? Graphics.forced : nullptr;
    } else {
        std::string file;
        if (LoadDriverFile(PathToDriver, settings, file, why)) {
            if (Screensaver().wanted)
                settings.display = "window";  // a screensaver's hack draws in the window it was given
            backend = OpenChosenBackend(settings, refresh, why);
            if (backend == nullptr)
                why = file + ": " + why;
        }
    }
    // The display stays closed after a failure, and the next call that needs one ends the program
    // through GraphicsNotInitialized.
    if (backend == nullptr) {
        SayLine(why);
        return;
    }
    std::memset(Graphics.pages, 0, sizeof Graphics.pages);
    Graphics.puts[0].count = Graphics.puts[1].count = 0;
    Graphics.puts[0].known = Graphics.puts[1].known = true;
    Graphics.visual = Graphics.active = 0;
    Graphics.open = backend;
    Graphics.settings = settings;
    Graphics.active_pixels = Graphics.pages[0];
    // KeptPuts looks at Graphics.open, so this must come after the backend is stored there.
    Graphics.active_puts = KeptPuts(0);
    // A rate given in the settings takes precedence over the one the backend reported when it
    // opened.
    StartDisplayTiming(settings.timing, settings.refresh_hz > 0 ? settings.refresh_hz : refresh);
    bool on_the_terminal = false;
#ifdef SPINCLOUD_TERMINAL
    on_the_terminal = backend == &TerminalBackend;
#endif
    StartDemoControls(SeedAfterRandomize(), on_the_terminal, settings);
}

void SetVisualPage(int16_t page)
{
    RequireOpen();
    // Comes before the page check, so a requested end is honoured even when the page number is
    // ignored.
    EndIfRequested();
    if (page != 0 && page != 1)
        return;
    Graphics.visual = page;
    Graphics.open->poll();
    // The wait stands between poll and show because a new page appears at the start of a retrace;
    // in the free mode it returns immediately. The page is counted after show, so the statistics
    // include the time spent showing it.
    WaitForPageTaken();
    Graphics.open->show(Graphics.pages[page]);
    CountPageShown();
    // Renews the single poll KeyPressed may make per page, so a loop that drains keys still gets
    // to the next frame.
    AllowKeyPoll();
    AfterPageShown(Graphics.pages[page]);
}

void SetActivePage(int16_t page)
{
    RequireOpen();
    if (page == 0 || page == 1) {
        Graphics.active = page;
        Graphics.active_pixels = Graphics.pages[page];
        Graphics.active_puts = KeptPuts(page);
    }
}

void ClearDevice()
{
    RequireOpen();
    std::memset(Graphics.pages[Graphics.active], 0, PageSize);
    // An empty page has no puts, so the list starts afresh and is complete again even if it had
    // overflowed.
    Graphics.puts[Graphics.active].count = 0;
    Graphics.puts[Graphics.active].known = true;
}

void PutPixel(int16_t x, int16_t y, uint16_t colour)
{
    uint8_t* const page = Graphics.active_pixels;
    if (page == nullptr)
        GraphicsNotInitialized();
    // The unsigned casts turn negative positions into large ones (-1 becomes 65535), so one
    // comparison per axis catches both sides.
    if (static_cast<uint16_t>(x) >= PageWidth || static_cast<uint16_t>(y) >= PageHeight)
        return;
    const int at = y * PageWidth + x;
    page[at] = static_cast<uint8_t>(colour);
    PutList* const puts = Graphics.active_puts;
    // Tests the stored byte, not the colour argument: 256 is stored as 0 and is therefore not
    // listed.
    if (puts == nullptr || page[at] == 0)
        return;
    // When the list is full the pixel is still drawn; only the list stops being complete, until
    // the next ClearDevice.
    if (puts->count < PutsKept)
        puts->at[puts->count++] = at;
    else
        puts->known = false;
}

void CloseGraph()
{
    // Unlike CloseDisplayForExit, which accepts a closed display, this call ends the program with
    // the graphics error.
    RequireOpen();
    CloseDisplayForExit();
}

void PollDisplay()
{
    if (Graphics.open != nullptr)
        Graphics.open->poll();
}

uint16_t ReadPortWord(uint16_t port)
{
    if (port != InputStatus1)
        return 0xFFFF;  // nothing answers on any other port
    return Graphics.open != nullptr ? RetraceStatus() : 0;
}
