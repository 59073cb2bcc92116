// The running demo's files: a screenshot (Ctrl+F5) and a recording (Ctrl+F7), each a new file
// spincloud-<seed>-<frame>.png (.mp4, .apng: the live format of formats.cpp) in the current
// folder, or in the user's pictures folder (DemoFileFolders). The recording is encoded on a
// thread of its own, so the frame loop keeps its pace. Each call that makes or finishes a file
// returns the line that says what became of it, for the caller to say when it can.
// On the web page they are downloads the page encodes (canvas.h).
#pragma once

#include "platform/settings/settings.h"

#include <cstdint>
#include <string>
#include <vector>

// The picture as the window shows it, for capture = shown: the settings it is shown with and
// the size of the window's surface (0 x 0: no window, so the page as the capture tool writes it).
struct ShownPicture {
    DriverSettings settings;
    int width = 0, height = 0;
};

// Where the files go, in the order tried: the current folder ("."), unless it is the home folder
// (a program started from a desktop's menu); then spincloud/ in the user's pictures folder
// (host.h's HostPicturesFolder), made when needed.
std::vector<std::string> DemoFileFolders();

// "spincloud-1a2b3c4d-120.png": the seed and the frame that replay the picture.
std::string DemoFileName(const std::string& seed_text, long frame, const char* extension);

// The page on screen, shown in frame `frame`, as a PNG with the seed and frame in its text
// chunks (capture = shown: at the window's size, bars and all, without what is drawn over it):
// "screenshot saved to PATH", or "no screenshot: WHY".
std::string SaveDemoScreenshot(const uint8_t* page, const std::string& seed_text, long frame,
                               const ShownPicture& shown);

// Starts a recording with `page` as its first picture (capture = shown: at the largest whole
// scale of the page that fits the window's picture): "recording to PATH", or "no recording: WHY".
std::string StartDemoRecording(const uint8_t* page, const std::string& seed_text, long frame,
                               const ShownPicture& shown);

bool DemoRecordingUnderWay();

// The recording's writes have failed (a full disk, the file-size limit) and its file is gone
// already; StopDemoRecording says so.
bool DemoRecordingFailed();

// The next page of the recording under way.
void AddDemoRecordingPage(const uint8_t* page);

// Waits for the last picture to be encoded and puts the file in place: "recorded N pictures to
// PATH", or "the recording failed: WHY".
std::string StopDemoRecording();
