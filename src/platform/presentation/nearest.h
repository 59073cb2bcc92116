// The one nearest-neighbour mapping of page pixels onto a larger or smaller picture, the same for
// the window, the terminal's pictures, the web page and every recording: output pixel i of n
// shows page pixel i * page_pixels / n (rounded down), so page pixel s fills the output pixels
// from NearestFirst(s) up to NearestFirst(s + 1). At 960 rows a page row is 2 or 3 rows.
#pragma once

// The page pixel that output pixel `output` of `output_pixels` shows.
constexpr int NearestSource(int output, int page_pixels, int output_pixels)
{
    return static_cast<int>(static_cast<long long>(output) * page_pixels / output_pixels);
}

// The first output pixel of `output_pixels` that shows page pixel `source` (output_pixels for
// source = page_pixels, the end); none of them does where NearestFirst(source + 1) is the same.
constexpr int NearestFirst(int source, int page_pixels, int output_pixels)
{
    return static_cast<int>((static_cast<long long>(source) * output_pixels + page_pixels - 1) / page_pixels);
}
