// GIF files read back with giflib, for the tests that compare pictures: each picture laid over
// the ones before it, as a viewer shows the animation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GifPictures {
    int width = 0, height = 0;
    std::vector<uint32_t> palette;  // the global colour table, 0xRRGGBB
    bool loops = false;             // a NETSCAPE2.0 extension before the first picture
    std::vector<int> delays;        // of each picture, in hundredths of a second
    // What shows after each picture: its colour indices over those before it, where it is not
    // transparent; the first over a screen of index 0.
    std::vector<std::vector<uint8_t>> screens;
};

// False, with giflib's reason, when the file cannot be read whole.
bool ReadGif(const std::string& path, GifPictures& gif, std::string& error);
