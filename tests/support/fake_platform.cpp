/*
 * Plays the graphics, keyboard, port and random services from scripts, so that a loop runs without
 * hardware and leaves a log. A test calls Reset, fills the queues, runs the loop and reads Calls
 * and Frames. SetVisualPage is the clock: each flip closes the record of the frame before it and
 * types the characters scripted for the new frame, which KeyPressed and ReadKey then serve.
 * CloseGraph records the last frame.
 */
#include "support/fake_platform.h"

#include "app/demo.h"
#include "geometry/scene.h"
#include "platform/services/graph.h"
#include "platform/services/keyboard.h"
#include "platform/services/port.h"
#include "platform/services/random.h"

#include <gtest/gtest.h>

namespace fake {

std::vector<std::string> Calls;
std::deque<uint16_t> RandomResults;
std::map<long, std::vector<unsigned char>> KeysAtFrame;
std::deque<uint16_t> StatusReads;
std::vector<FrameRecord> Frames;

namespace {

constexpr long RunawayFrames = 2000;
long FramesFlipped = 0;
long PixelsThisFrame = 0;
int16_t Visual = 0, Active = 0;
std::deque<unsigned char> Typed;

void Log(const std::string& call) { Calls.push_back(call); }

void RecordFrame()
{
    // Taken before SetVisualPage stores its new page, so the record holds the page that was
    // showing during the frame.
    Frames.push_back({Visual, Active, AngleX, AngleY, AngleZ, SpeedX, SpeedY, SpeedZ, ShapeNumber, LastKey,
                      PixelsThisFrame});
    PixelsThisFrame = 0;
}

}  // namespace

void Reset()
{
    Calls.clear();
    RandomResults.clear();
    KeysAtFrame.clear();
    StatusReads.clear();
    Frames.clear();
    Typed.clear();
    FramesFlipped = PixelsThisFrame = 0;
    Visual = Active = 0;
    SpeedX = SpeedY = SpeedZ = Page = 0;
    LastKey = 0;
    AngleX = AngleY = AngleZ = 0;
    Focal = CenterX = CenterY = 0;
    NumPoints = ShapeNumber = 0;
    ViewDistance = 0;
}

}  // namespace fake

using namespace fake;

void Randomize() { Log("Randomize"); }

uint16_t Random(uint16_t n)
{
    uint16_t result = 0;
    if (!RandomResults.empty()) {
        result = RandomResults.front();
        RandomResults.pop_front();
    }
    Log("Random(" + std::to_string(n) + ") = " + std::to_string(result));
    return result;
}

void InitGraph(int16_t& GraphDriver, int16_t& GraphMode, const char* PathToDriver)
{
    Log("InitGraph(" + std::to_string(GraphDriver) + ", " + std::to_string(GraphMode) + ", " + PathToDriver + ")");
}

void SetVisualPage(int16_t page)
{
    // The first flip has no frame before it, so nothing is recorded.
    if (FramesFlipped > 0)
        RecordFrame();
    ++FramesFlipped;
    Visual = page;
    Log("SetVisualPage(" + std::to_string(page) + ")");
    // The count has already gone up, so KeysAtFrame[3] is typed at the third flip, just after the
    // record of frame 2.
    for (unsigned char key : KeysAtFrame[FramesFlipped])
        Typed.push_back(key);
    // Equality, not at least: the failure is reported and Escape typed once, which lets a loop
    // that heeds Escape finish.
    if (FramesFlipped == RunawayFrames) {
        ADD_FAILURE() << "the loop did not end; typing Escape";
        Typed.push_back(27);
    }
}

void SetActivePage(int16_t page)
{
    Active = page;
    Log("SetActivePage(" + std::to_string(page) + ")");
}

void ClearDevice() { Log("ClearDevice"); }

void PutPixel(int16_t, int16_t, uint16_t) { ++PixelsThisFrame; }

void CloseGraph()
{
    // No later flip will close the last frame, so it is recorded here.
    RecordFrame();
    Log("CloseGraph");
}

bool KeyPressed()
{
    Log(std::string("KeyPressed = ") + (Typed.empty() ? "false" : "true"));
    return !Typed.empty();
}

unsigned char ReadKey()
{
    if (Typed.empty()) {
        ADD_FAILURE() << "ReadKey with nothing typed would wait forever";
        return 27;
    }
    const unsigned char key = Typed.front();
    Typed.pop_front();
    Log("ReadKey = " + std::to_string(key));
    return key;
}

uint16_t ReadPortWord(uint16_t port)
{
    uint16_t value = 0;
    if (!StatusReads.empty()) {
        value = StatusReads.front();
        StatusReads.pop_front();
    }
    Log("ReadPortWord(" + std::to_string(port) + ")");
    return value;
}
