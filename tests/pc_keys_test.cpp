/*
 * Puts UTF-8 text into the key queue and checks the characters that ReadKey hands back, then
 * checks the numbers ScanCode and AltLetterScanCode give for named keys and letters. The queue
 * outlives a single call, so Typed empties it before each text and drains it afterwards. The scan
 * code checks call their functions directly and never touch the queue.
 */
#include "platform/display_backend.h"
#include "platform/services/key_queue.h"
#include "platform/services/program_end.h"
#include "platform/services/keyboard.h"
#include "platform/presentation/pc_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reads until KeyPressed reports nothing waiting, so an empty vector means that the text queued no
// character at all.
std::vector<int> Typed(const char* utf8)
{
    ClearKeyQueue();
    QueueText(utf8);
    std::vector<int> characters;
    while (KeyPressed())
        characters.push_back(ReadKey());
    return characters;
}

struct TextCase {
    const char* utf8;
    std::vector<int> characters;
};

TEST(PcKeys, TypedTextBecomesCodePage437)
{
    // In "\xC3x" the byte C3 announces a second byte, but x cannot be one: C3 is dropped and x
    // still arrives.
    const TextCase cases[] = {
        {"a", {'a'}},
        {"Az~ ", {'A', 'z', '~', ' '}},
        {"\xC3\xA9", {130}},                  // é
        {"\xC3\x87\xC3\xBC", {128, 129}},     // Ç ü
        {"\xE2\x96\x91", {176}},              // ░
        {"\xC2\xA0", {255}},                  // no-break space
        {"\xCE\xB1\xC3\x9F", {224, 225}},     // α ß
        {"\xE2\x82\xAC", {}},                 // € has no place in code page 437
        {"\xF0\x9F\x98\x80x", {'x'}},         // nor an emoji
        {"\xC3", {}},                         // a broken sequence gives nothing
        {"\xC3x", {'x'}},                     // and what follows it is kept
        {"\x80y", {'y'}},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Typed(c.utf8), c.characters) << c.utf8;
}

TEST(PcKeys, ScanCodes)
{
    EXPECT_EQ(ScanCode(NamedKey::Up), 72);
    EXPECT_EQ(ScanCode(NamedKey::Delete), 83);
    EXPECT_EQ(ScanCode(NamedKey::F1), 59);
    EXPECT_EQ(ScanCode(NamedKey::F10), 68);
    EXPECT_EQ(ScanCode(NamedKey::F11), 133);
    EXPECT_EQ(ScanCode(NamedKey::F12), 134);
    // The digit 1 is no letter and gives 0.
    const std::pair<char, int> letters[] = {{'q', 16}, {'p', 25}, {'a', 30}, {'L', 38}, {'z', 44}, {'m', 50}, {'1', 0}};
    for (const auto& [letter, code] : letters)
        EXPECT_EQ(AltLetterScanCode(letter), code) << letter;
}

}  // namespace
