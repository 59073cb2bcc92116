#include "platform/services/keyboard.h"

#include "platform/controls/demo_controls.h"
#include "platform/services/display.h"
#include "platform/host/host.h"
#include "platform/services/key_queue.h"
#include "platform/presentation/pc_keys.h"
#include "platform/services/program_end.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

constexpr int BreakMark = -1;
std::deque<int> Queue;
// Set when a page is shown: KeyPressed asks the display for new keys once per page, so a
// drain that keeps finding keys (a paste, a flood) still ends and the next frame comes.
bool MayPollDisplay = true;

void TakeBreak()
{
    EndIfRequested();
    if (BreakRequested) {
        BreakRequested = 0;
        QueueBreak();
    }
}

bool ScanCodeOwed = false;  // ReadKey gave the 0 of a two-character key: its scan code is next

// Room for `characters` more: the oldest go, a key's two characters together; the scan code
// ReadKey owes and a break stay. The newest keys are the ones typed after a flood.
void MakeRoomFor(size_t characters)
{
    size_t at = ScanCodeOwed ? 1 : 0;
    while (Queue.size() + characters > KeyQueueLimit && at < Queue.size()) {
        if (Queue[at] == BreakMark) {
            ++at;
            continue;
        }
        const size_t length = Queue[at] == 0 && at + 1 < Queue.size() ? 2 : 1;
        Queue.erase(Queue.begin() + static_cast<std::ptrdiff_t>(at), Queue.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
}

}  // namespace

void QueueKey(unsigned char character)
{
    HideDemoHelp();
    MakeRoomFor(1);
    Queue.push_back(character);
}

void QueueTwoCharacterKey(unsigned char scan_code)
{
    HideDemoHelp();
    MakeRoomFor(2);
    Queue.push_back(0);
    Queue.push_back(scan_code);
}

void QueueText(const char* utf8)
{
    const auto* text = reinterpret_cast<const unsigned char*>(utf8);
    while (*text != 0) {
        const int character = Cp437FromCodePoint(NextCodePoint(text));
        if (character >= 0)
            QueueKey(static_cast<unsigned char>(character));
    }
}

void QueueBreak()
{
    HideDemoHelp();
    if (std::find(Queue.begin(), Queue.end(), BreakMark) == Queue.end())
        Queue.push_back(BreakMark);  // even into a full queue: a break is never dropped
}

void ClearKeyQueue()
{
    Queue.clear();
    ScanCodeOwed = false;
}

bool EndingKeyQueued()
{
    for (int key : Queue)
        if (key == 27 || key == BreakMark)
            return true;
    return false;
}

void AllowKeyPoll() { MayPollDisplay = true; }

bool KeyPressed()
{
    TakeBreak();
    if (Queue.empty() && MayPollDisplay) {
        MayPollDisplay = false;
        PollDisplay();
    }
    return !Queue.empty();
}

unsigned char ReadKey()
{
    for (TakeBreak(); Queue.empty(); TakeBreak()) {
        PollDisplay();
        if (Queue.empty())
            HostSleepUntil(HostSeconds() + 0.001);
    }
    const int key = Queue.front();
    Queue.pop_front();
    ScanCodeOwed = key == 0 && !ScanCodeOwed && !Queue.empty();
    if (key == BreakMark)
        EndWithLine(stdout, "^C", ExitBreak);
    return static_cast<unsigned char>(key);
}
