#include "platform/recording/screenshot.h"

bool WriteScreenshot(const uint8_t* page, const std::string& path, const PngText& text, std::string& error)
{
    OutputFile file;
    return file.Open(path, error) && WritePagePng(file, page, RecordingSettings{}, text, error) && file.Commit(error);
}
