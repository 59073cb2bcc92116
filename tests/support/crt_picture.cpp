// spincloud's crt picture of a page, for the web page's tests: a raw page (640x350 colour
// numbers) on standard input, WIDTH and HEIGHT as arguments, the picture's red, green and blue
// bytes, row by row, on standard output.
#include "platform/presentation/scaler.h"
#include "platform/services/page.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    const int width = argc == 3 ? std::atoi(argv[1]) : 0, height = argc == 3 ? std::atoi(argv[2]) : 0;
    if (width < PageWidth || width > 8192 || height < CrtLeastHeight || height > 8192) {
        std::fprintf(stderr, "usage: crt_picture WIDTH HEIGHT < page (HEIGHT at least %d)\n", CrtLeastHeight);
        return 2;
    }
    std::vector<uint8_t> page(PageSize);
    if (std::fread(page.data(), 1, page.size(), stdin) != page.size()) {
        std::fprintf(stderr, "crt_picture: a page is %d bytes\n", PageSize);
        return 1;
    }
    const CrtPicture picture = MakeCrtPicture(0, 0, width, height);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    PaintCrtPicture(picture, page.data(), pixels.data(), width);
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels.size() * 3);
    for (const uint32_t pixel : pixels)
        for (const int shift : {16, 8, 0})
            bytes.push_back(static_cast<uint8_t>(pixel >> shift));
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
