// The one translation of a host keyboard's keys into the PC keyboard's characters, for the
// backends that get keys with names and modifiers (the window's SDL keys, the Windows window's
// virtual keys, the page's KeyboardEvent.key): each names its keys as a HostKey, and this
// decides what they are: a character or a scan code for the demo, one of the program's own keys
// (demo_controls.h), a break, or full screen. The terminal gets characters already
// (terminal/key_decoder.h).
#pragma once

#include "platform/presentation/pc_keys.h"

enum class HostKeyKind {
    Named,  // arrows, Home, ..., F1-F12: `named`
    Enter,
    Escape,
    Backspace,
    Tab,
    Pause,      // also Ctrl+Pause sent as Cancel
    Letter,     // a to z: `letter`, lower case
    Printable,  // any other key that types text; its text comes from the backend
    Other,      // modifiers and keys the PC keyboard has not
};

struct HostKey {
    HostKeyKind kind = HostKeyKind::Other;
    NamedKey named = NamedKey::F1;
    char letter = 0;
    bool ctrl = false, alt = false;
};

enum class HostKeyResult {
    Type,        // the backend types the key's text (QueueText), as it comes
    Taken,       // done; the key's text, if any comes, is not typed
    FullScreen,  // the backend toggles full screen; nothing reaches the demo
};

HostKeyResult TranslateHostKey(const HostKey& key);
