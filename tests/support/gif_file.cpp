/*
 * Decodes a GIF whole with giflib and replays it onto one canvas of colour indices, keeping a copy
 * of the canvas after each picture. Each way out after a successful open closes the giflib handle.
 */
#include "support/gif_file.h"

#include <gif_lib.h>

#include <cstring>

bool ReadGif(const std::string& path, GifPictures& gif, std::string& error)
{
    int code = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &code);
    if (file == nullptr) {
        error = GifErrorString(code);
        return false;
    }
    if (DGifSlurp(file) != GIF_OK || file->SColorMap == nullptr) {
        error = file->SColorMap == nullptr ? "no global colour table" : GifErrorString(file->Error);
        DGifCloseFile(file, &code);
        return false;
    }
    // Cleared only once the file has been decoded, so an earlier failure leaves the caller's
    // pictures as they were.
    gif = {};
    gif.width = file->SWidth;
    gif.height = file->SHeight;
    for (int i = 0; i < file->SColorMap->ColorCount; ++i) {
        const GifColorType colour = file->SColorMap->Colors[i];
        gif.palette.push_back(static_cast<uint32_t>(colour.Red << 16 | colour.Green << 8 | colour.Blue));
    }
    if (file->ImageCount > 0) {
        const SavedImage& first = file->SavedImages[0];  // extensions before a picture belong to it
        // The length is checked before the bytes are compared, so memcmp stays within the block.
        for (int i = 0; i < first.ExtensionBlockCount; ++i)
            gif.loops |= first.ExtensionBlocks[i].Function == APPLICATION_EXT_FUNC_CODE &&
                         first.ExtensionBlocks[i].ByteCount == 11 &&
                         std::memcmp(first.ExtensionBlocks[i].Bytes, "NETSCAPE2.0", 11) == 0;
    }
    std::vector<uint8_t> screen(static_cast<size_t>(gif.width) * gif.height, 0);
    for (int k = 0; k < file->ImageCount; ++k) {
        GraphicsControlBlock control{};
        if (DGifSavedExtensionToGCB(file, k, &control) != GIF_OK) {
            error = "picture " + std::to_string(k + 1) + " has no graphics control";
            DGifCloseFile(file, &code);
            return false;
        }
        const SavedImage& picture = file->SavedImages[k];
        const GifImageDesc& box = picture.ImageDesc;
        for (int y = 0; y < box.Height; ++y)
            for (int x = 0; x < box.Width; ++x) {
                const uint8_t index = picture.RasterBits[y * box.Width + x];
                // Without transparency giflib gives -1 here, which no 8-bit index equals, so every
                // pixel is drawn. On a 640 wide screen, pixel (3, 1) of a box at left 5, top 2
                // lands at 3 * 640 + 8 = 1928.
                if (index != control.TransparentColor)
                    screen[static_cast<size_t>(box.Top + y) * gif.width + box.Left + x] = index;
            }
        gif.delays.push_back(control.DelayTime);
        // Stores a copy; the canvas itself carries on into the next picture.
        gif.screens.push_back(screen);
    }
    DGifCloseFile(file, &code);
    return true;
}
