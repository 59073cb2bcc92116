// The terminal key decoder on arbitrary bytes: it never reads past them, never keeps bytes once
// the wait for more has passed, gives the same characters however the bytes are split into
// reads, and gives 0 only before a real scan code.
#include "platform/terminal/key_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

std::vector<uint8_t> DecodeAll(std::string_view bytes, size_t chunk)
{
    KeyDecoder decoder;
    std::vector<uint8_t> out;
    for (size_t at = 0; at < bytes.size(); at += chunk)
        DecodeKeys(decoder, bytes.substr(at, chunk), 0, out);
    DecodeKeys(decoder, {}, 1, out);
    if (!decoder.pending.empty())
        std::abort();
    return out;
}

const std::set<uint8_t> ScanCodes = {
    72, 80, 75, 77, 71, 79, 73, 81, 82, 83, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134, 15,  // keys
    94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138,  // Ctrl+F1-F12
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50,  // Alt
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0] % 7;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<uint8_t> whole = DecodeAll(bytes, bytes.size() + 1);
    if (DecodeAll(bytes, chunk) != whole)
        std::abort();
    for (size_t i = 0; i < whole.size(); ++i) {
        if (whole[i] != 0)
            continue;
        if (i + 1 == whole.size() || ScanCodes.count(whole[i + 1]) == 0)
            std::abort();
        ++i;
    }
    return 0;
}
