// The terminal's answers to the questions at the start, on arbitrary bytes: nothing is lost or
// made up (every byte is an answer's or goes on to the key decoder, in order), the same answers
// and keys come however the bytes are split into reads, and the sizes read stay in range.
#include "platform/terminal/detect.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void TakeAll(const std::string& bytes, size_t chunk, TerminalAnswers& answers, std::string& keys)
{
    std::string pending;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        pending += bytes.substr(at, chunk);
        TakeAnswers(pending, answers, keys, false);
    }
    TakeAnswers(pending, answers, keys, true);
    if (!pending.empty())
        std::abort();
}

bool Same(const TerminalAnswers& a, const TerminalAnswers& b)
{
    return a.version == b.version && a.kitty == b.kitty && a.kitty_shared == b.kitty_shared && a.primary == b.primary &&
           a.sixel == b.sixel && a.colour_registers == b.colour_registers && a.sixel_width == b.sixel_width &&
           a.sixel_height == b.sixel_height && a.width == b.width && a.height == b.height &&
           a.cell_width == b.cell_width && a.cell_height == b.cell_height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TerminalAnswers whole, split;
    std::string whole_keys, split_keys;
    TakeAll(bytes, bytes.size() + 1, whole, whole_keys);
    TakeAll(bytes, 1, split, split_keys);
    if (!Same(whole, split) || whole_keys != split_keys || whole_keys.size() > bytes.size())
        std::abort();
    for (int value : {whole.width, whole.height, whole.cell_width, whole.cell_height, whole.sixel_width,
                      whole.sixel_height, whole.colour_registers})
        if (value < 0 || value > MostAnsweredSize)
            std::abort();
    return 0;
}
