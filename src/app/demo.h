// The main routine and its frame loop.
#pragma once

#include <cstdint>

// The frame loop's own state; zero before start-up, which relies on that for Page and LastKey.
extern int16_t SpeedX, SpeedY;  // -5..5 table steps a frame
extern int16_t SpeedZ;          // -10..10
extern int16_t Page;            // the page on view
extern unsigned char LastKey;   // the last character read; kept through frames without keys

constexpr unsigned char Escape = 27;

// Start-up, frames until Escape is the last key read, shutdown.
void MainRoutine();

void StartUp();
void RunFrame();  // one frame, from the flip to DrawModel
void ShutDown();

// Polls the display status register until no vertical retrace is in progress.
void WaitRetraceEnd();
