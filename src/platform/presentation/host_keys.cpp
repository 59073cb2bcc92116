#include "platform/presentation/host_keys.h"

#include "platform/controls/demo_controls.h"
#include "platform/services/key_queue.h"

HostKeyResult TranslateHostKey(const HostKey& key)
{
    if (key.kind == HostKeyKind::Other)
        return HostKeyResult::Type;  // nothing of its own: it types what it types
    switch (key.kind) {
    case HostKeyKind::Pause:
        if (key.ctrl)
            QueueBreak();
        else if (key.alt)
            RequestDemoControl(DemoControl::Pause);
        return HostKeyResult::Taken;
    case HostKeyKind::Enter:
        if (key.alt)
            return HostKeyResult::FullScreen;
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
        if (key.named == NamedKey::F11)
            return HostKeyResult::FullScreen;
        if (!TakeDemoControlKey(key.ctrl ? CtrlScanCode(key.named) : ScanCode(key.named)))
            QueueTwoCharacterKey(ScanCode(key.named));
        return HostKeyResult::Taken;
    case HostKeyKind::Letter:
        if (key.ctrl) {
            QueueKey(static_cast<unsigned char>(key.letter - 'a' + 1));
            return HostKeyResult::Taken;
        }
        if (key.alt) {
            QueueTwoCharacterKey(AltLetterScanCode(key.letter));
            return HostKeyResult::Taken;
        }
        return HostKeyResult::Type;
    case HostKeyKind::Printable:
    case HostKeyKind::Other:
        break;
    }
    return HostKeyResult::Type;
}
