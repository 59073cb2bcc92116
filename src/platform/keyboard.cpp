/*
 * Keeps one queue of key bytes that the Queue functions fill and ReadKey empties. KeyPressed and
 * ReadKey poll first, which acts on the two request flags and gives the display its turn. A break
 * waits in the same queue as a mark, so keys queued before it are still read, and the program ends
 * when ReadKey reaches it.
 */
#include "platform/keyboard.h"

#include "platform/backend.h"
#include "platform/pc_keys.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

volatile std::sig_atomic_t BreakRequested = 0;
volatile std::sig_atomic_t EndRequested = 0;

namespace {

// Outside 0 to 255, so it cannot match a queued byte.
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

[[noreturn]] void EndWithBreak()
{
    CloseDisplayForExit();
    std::fputs("^C\n", stdout);
    std::fflush(stdout);
    std::exit(255);
}

}  // namespace

void EndIfRequested()
{
    const int signal_number = EndRequested;
    if (signal_number == 0)
        return;
    CloseDisplayForExit();
    std::fprintf(stderr, "spincloud: ended by signal %d (%s)\n", signal_number, strsignal(signal_number));
    // Signal 15, for instance, ends with status 143.
    std::exit(128 + signal_number);
}

void QueueKey(unsigned char character) { Queue.push_back(character); }

void QueueTwoCharacterKey(unsigned char scan_code)
{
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

void QueueBreak() { Queue.push_back(BreakMark); }

// Drops a waiting break along with the keys.
void ClearKeyQueue() { Queue.clear(); }

bool KeyPressed()
{
    Poll();
    return !Queue.empty();
}

unsigned char ReadKey()
{
    // Polls even when a key is waiting, so queued keys do not hold up an end request.
    for (Poll(); Queue.empty(); Poll())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int key = Queue.front();
    Queue.pop_front();
    if (key == BreakMark)
        EndWithBreak();
    return static_cast<unsigned char>(key);
}
