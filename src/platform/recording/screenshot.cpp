/*
 * Takes the new file's name first, handing it back in `path` even if writing then fails, and
 * commits only a complete PNG.
 */
#include "platform/recording/screenshot.h"

bool WriteScreenshot(const uint8_t* page, std::string& path, const PngText& text, std::string& error)
{
    OutputFile file;
    if (!file.OpenNew(path, error))
        return false;
    path = file.Path();
    return WritePagePng(file, page, RecordingSettings{}, text, error) && file.Commit(error);
}
