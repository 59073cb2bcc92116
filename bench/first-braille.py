#!/usr/bin/env python3
# Reads a tmux pane's output (tmux pipe-pane) and writes the time, in nanoseconds of
# CLOCK_REALTIME, at which the first braille character came, into the file given; then reads on
# until the pane closes, so that tmux never waits for it.
import sys
import time

seen = False
pending = b""
with open(sys.argv[1], "w") as out:
    while True:
        chunk = sys.stdin.buffer.read1(65536)
        if not chunk:
            break
        if seen:
            continue
        pending = pending[-2:] + chunk
        # U+2800..U+28FF in UTF-8: E2 A0..A3 xx
        for lead in (b"\xe2\xa0", b"\xe2\xa1", b"\xe2\xa2", b"\xe2\xa3"):
            if lead in pending:
                out.write(str(time.time_ns()))
                out.flush()
                seen = True
                break
