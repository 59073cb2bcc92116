/*
 * Turns one key press into its effect in two steps. TranslateHostKey first looks the key and its
 * modifiers up among the bound controls, which can request a demo control, ask for full screen or
 * queue a break. A key not used up there goes into the key queue as a character or as a 0 and a
 * scan code, or is left to the backend. The result tells the backend whether the key's text is
 * still to be typed.
 */
#include "platform/presentation/host_keys.h"

#include "platform/controls/demo_controls.h"
#include "platform/services/key_queue.h"

namespace {

// The row of the Controls a key is bound to in the window and on the page; nullptr when none.
const ControlKey* ControlOf(const HostKey& key)
{
    const unsigned modifiers = (key.ctrl ? CtrlHeld : NoModifier) | (key.alt ? AltHeld : NoModifier);
    const unsigned places = InWindow | OnPage;
    switch (key.kind) {
    case HostKeyKind::Named:
        return BoundControl(ControlKeyKind::Function, key.named, 0, modifiers, places);
    case HostKeyKind::Escape:
        return BoundControl(ControlKeyKind::Escape, key.named, 0, modifiers, places);
    case HostKeyKind::Enter:
        return BoundControl(ControlKeyKind::Enter, key.named, 0, modifiers, places);
    case HostKeyKind::Pause:
        return BoundControl(ControlKeyKind::Pause, key.named, 0, modifiers, places);
    case HostKeyKind::Letter:
        return BoundControl(ControlKeyKind::Character, key.named, key.letter, modifiers, places);
    // These kinds are not looked up, so they cannot be bound to a control.
    case HostKeyKind::Backspace:
    case HostKeyKind::Tab:
    case HostKeyKind::Printable:
    case HostKeyKind::Other:
        break;
    }
    return nullptr;
}

}  // namespace

HostKeyResult TranslateHostKey(const HostKey& key)
{
    if (key.kind == HostKeyKind::Other)
        return HostKeyResult::Type;  // nothing of its own: it types what it types
    // Comes before the key's usual meaning, so a letter bound to a break queues the break and not
    // its control character as well.
    if (const ControlKey* control = ControlOf(key)) {
        if (DemoControl demo_control; IsDemoControl(control->action, demo_control)) {
            RequestDemoControl(demo_control);
            return HostKeyResult::Taken;
        }
        switch (control->action) {
        case ControlAction::FullScreen:
            return HostKeyResult::FullScreen;
        case ControlAction::Break:
            QueueBreak();
            return HostKeyResult::Taken;
        default:
            break;  // Escape: the demo's own key, below
        }
    }
    switch (key.kind) {
    case HostKeyKind::Pause:
        return HostKeyResult::Taken;  // the PC keyboard's Pause alone gives the demo nothing
    case HostKeyKind::Enter:
        QueueKey(13);
        return HostKeyResult::Taken;
    case HostKeyKind::Escape:
        QueueKey(27);
        return HostKeyResult::Taken;
    case HostKeyKind::Backspace:
        QueueKey(8);
        return HostKeyResult::Taken;
    case HostKeyKind::Tab:
        QueueKey(9);
        return HostKeyResult::Taken;
    case HostKeyKind::Named:
        QueueTwoCharacterKey(ScanCode(key.named));
        return HostKeyResult::Taken;
    case HostKeyKind::Letter:
        // Ctrl is tested first, so a letter with both Ctrl and Alt held gives the control
        // character.
        if (key.ctrl) {
            // Ctrl+A to Ctrl+Z become 1 to 26: 'c' gives 3. This needs the lower case letter that
            // HostKey asks for.
            QueueKey(static_cast<unsigned char>(key.letter - 'a' + 1));
            return HostKeyResult::Taken;
        }
        if (key.alt) {
            QueueTwoCharacterKey(AltLetterScanCode(key.letter));
            return HostKeyResult::Taken;
        }
        // A plain letter is left to its text, which carries the case that key.letter does not.
        return HostKeyResult::Type;
    case HostKeyKind::Printable:
    case HostKeyKind::Other:
        break;
    }
    return HostKeyResult::Type;
}
