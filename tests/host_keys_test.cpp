// The one translation of named host keys (the window's, the page's) into what the demo and the
// program get: characters and scan codes in the key queue, full screen, the help.
#include "platform/controls/demo_controls.h"
#include "platform/presentation/host_keys.h"
#include "platform/services/key_queue.h"
#include "platform/services/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One host key with everything it may change: the result for the caller, the key queue and the
// help.
struct KeyCase {
    const char* what;
    HostKey key;
    HostKeyResult result;
    // Empty if nothing reaches the demo; 0 and a scan code for a key that has no character.
    std::vector<int> queued;  // what ReadKey then gives
    bool help_after;
};

HostKey Named(NamedKey named, bool ctrl = false, bool alt = false) { return {HostKeyKind::Named, named, 0, ctrl, alt}; }

HostKey Of(HostKeyKind kind, char letter = 0, bool ctrl = false, bool alt = false)
{
    // F1 only fills the field. The table expects 27 and no help from Escape built this way, so the
    // kind has to decide before the name is looked at.
    return {kind, NamedKey::F1, letter, ctrl, alt};
}

TEST(HostKeys, BecomeThePcKeyboardsCharactersOrTheProgramsOwn)
{
    const KeyCase cases[] = {
        {"Escape", Of(HostKeyKind::Escape), HostKeyResult::Taken, {27}, false},
        {"Enter", Of(HostKeyKind::Enter), HostKeyResult::Taken, {13}, false},
        {"Alt+Enter", Of(HostKeyKind::Enter, 0, false, true), HostKeyResult::FullScreen, {}, false},
        {"F11", Named(NamedKey::F11), HostKeyResult::FullScreen, {}, false},
        {"Backspace", Of(HostKeyKind::Backspace), HostKeyResult::Taken, {8}, false},
        {"Tab", Of(HostKeyKind::Tab), HostKeyResult::Taken, {9}, false},
        {"Up", Named(NamedKey::Up), HostKeyResult::Taken, {0, 72}, false},
        {"Ctrl+Up", Named(NamedKey::Up, true), HostKeyResult::Taken, {0, 72}, false},
        {"F5", Named(NamedKey::F5), HostKeyResult::Taken, {0, 63}, false},
        {"F12", Named(NamedKey::F12), HostKeyResult::Taken, {0, 134}, false},
        {"Ctrl+F5, a screenshot", Named(NamedKey::F5, true), HostKeyResult::Taken, {}, false},
        {"F1, the help", Named(NamedKey::F1), HostKeyResult::Taken, {}, true},
        {"Ctrl+A", Of(HostKeyKind::Letter, 'a', true), HostKeyResult::Taken, {1}, false},
        {"Alt+X", Of(HostKeyKind::Letter, 'x', false, true), HostKeyResult::Taken, {0, 45}, false},
        {"a letter types its text", Of(HostKeyKind::Letter, 'a'), HostKeyResult::Type, {}, false},
        {"a digit types its text", Of(HostKeyKind::Printable), HostKeyResult::Type, {}, false},
        {"Shift alone", Of(HostKeyKind::Other), HostKeyResult::Type, {}, false},
        {"Alt+Pause, the pause", Of(HostKeyKind::Pause, 0, false, true), HostKeyResult::Taken, {}, false},
        {"Pause alone", Of(HostKeyKind::Pause), HostKeyResult::Taken, {}, false},
        // The modifiers a row of the Controls ignores, and those that make another key.
        {"Alt+F1, the help", Named(NamedKey::F1, false, true), HostKeyResult::Taken, {}, true},
        {"Ctrl+F1, a key of its own", Named(NamedKey::F1, true), HostKeyResult::Taken, {0, 59}, false},
        {"Ctrl+Alt+F5, a screenshot", Named(NamedKey::F5, true, true), HostKeyResult::Taken, {}, false},
        {"Ctrl+F11", Named(NamedKey::F11, true), HostKeyResult::FullScreen, {}, false},
        {"Ctrl+Alt+Enter", Of(HostKeyKind::Enter, 0, true, true), HostKeyResult::FullScreen, {}, false},
        {"Ctrl+Enter", Of(HostKeyKind::Enter, 0, true), HostKeyResult::Taken, {13}, false},
        {"Ctrl+Escape", Of(HostKeyKind::Escape, 0, true), HostKeyResult::Taken, {27}, false},
        {"Ctrl+C, the terminal's break, is the demo's 3 here", Of(HostKeyKind::Letter, 'c', true),
         HostKeyResult::Taken, {3}, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartDemoControls(0, false);
        ClearKeyQueue();
        EXPECT_EQ(TranslateHostKey(c.key), c.result);
        std::vector<int> queued;
        while (KeyPressed())
            queued.push_back(ReadKey());
        EXPECT_EQ(queued, c.queued);
        EXPECT_EQ(DemoHelpShown(), c.help_after);
    }
}

TEST(HostKeys, TheHelpGoesWithAKeyForTheDemoButNotWithTheProgramsOwn)
{
    StartDemoControls(0, false);
    ClearKeyQueue();
    TranslateHostKey(Named(NamedKey::F1));
    ASSERT_TRUE(DemoHelpShown());
    TranslateHostKey(Named(NamedKey::F7, true));  // a recording: the help stays
    TranslateHostKey(Of(HostKeyKind::Pause, 0, false, true));
    EXPECT_TRUE(DemoHelpShown());
    TranslateHostKey(Of(HostKeyKind::Escape));  // Escape hides it and still ends the demo
    EXPECT_FALSE(DemoHelpShown());
    ASSERT_TRUE(KeyPressed());
    // Getting 27 first also shows that F1, Ctrl+F7 and Alt+Pause queued nothing ahead of it.
    EXPECT_EQ(ReadKey(), 27);
    TranslateHostKey(Named(NamedKey::F1));
    TranslateHostKey(Named(NamedKey::F1));  // F1 again hides it
    EXPECT_FALSE(DemoHelpShown());
    EXPECT_FALSE(KeyPressed()) << "F1 never reaches the demo";
    // The controls outlive this test, so the pause and help keys used above must not affect the
    // tests that follow.
    StartDemoControls(0, false);
}

// The terminal hands over the scan code after a 0 (and its characters): the function keys of the
// Controls' rows for the program's own controls are taken, every other one reaches the demo.
TEST(HostKeys, TheTerminalsScanCodesAndCharactersTakeTheControlsBindings)
{
    std::vector<int> taken;
    for (int scan_code = 0; scan_code < 256; ++scan_code) {
        StartDemoControls(0, false);
        if (TakeDemoControlKey(static_cast<uint8_t>(scan_code)))
            taken.push_back(scan_code);
    }
    // F1 (the help), Ctrl+F5, Ctrl+F6 and Ctrl+F7
    EXPECT_EQ(taken, (std::vector<int>{59, 98, 99, 100}));
    std::vector<int> characters;
    for (int character = 1; character < 128; ++character)
        if (BoundControl(ControlKeyKind::Character, NamedKey::F1, static_cast<char>(character), NoModifier,
                         InTerminal) != nullptr)
            characters.push_back(character);
    EXPECT_EQ(characters, (std::vector<int>{'?'}));
    StartDemoControls(0, false);
}

}  // namespace
