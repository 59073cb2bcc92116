#include "platform/services/keyboard.h"

#include "platform/controls/demo_controls.h"
#include "platform/services/display.h"
#include "platform/host/host.h"
#include "platform/services/key_queue.h"
#include "platform/presentation/pc_keys.h"
#include "platform/services/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

constexpr int BreakMark = -1;
std::deque<int> Queue;

void Poll()
{
    EndIfRequested();
    if (BreakRequested) {
        BreakRequested = 0;
        QueueBreak();
    }
    PollDisplay();
}

}  // namespace

void QueueKey(unsigned char character)
{
    HideDemoHelp();
    Queue.push_back(character);
}

void QueueTwoCharacterKey(unsigned char scan_code)
{
    HideDemoHelp();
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
    Queue.push_back(BreakMark);
}

void ClearKeyQueue() { Queue.clear(); }

bool EndingKeyQueued()
{
    for (int key : Queue)
        if (key == 27 || key == BreakMark)
            return true;
    return false;
}

bool KeyPressed()
{
    Poll();
    return !Queue.empty();
}

unsigned char ReadKey()
{
    for (Poll(); Queue.empty(); Poll())
        HostSleepUntil(HostSeconds() + 0.001);
    const int key = Queue.front();
    Queue.pop_front();
    if (key == BreakMark)
        EndWithLine(stdout, "^C", ExitBreak);
    return static_cast<unsigned char>(key);
}
