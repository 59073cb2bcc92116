/*
 * Turns lines of text into rectangles for a window to fill: a ground box, and a square for each
 * inked dot of a 3x5 font. LayOutDemoOverlay takes the state that DemoOverlayNow reads from the
 * demo controls and calls LayOutOverlay for each part that is on. That sizes and places the box,
 * then gets each character's dots from RowsOf. Nothing is painted here, and no state is kept
 * between calls.
 */
#include "platform/presentation/overlay_text.h"

#include "platform/controls/demo_controls.h"

#include <algorithm>

namespace {

// Each string in Glyphs must hold 3 * 5 = 15 characters: LayOutOverlay indexes them by these sizes
// and does not check their length.
constexpr int GlyphWidth = 3, GlyphHeight = 5;

// Each glyph's 5 rows of 3 columns, top row first; '#' is ink.
const struct {
    char character;
    const char* rows;
} Glyphs[] = {
    {'A', ".#.#.#####.##.#"}, {'B', "##.#.###.#.###."}, {'C', ".###..#..#...##"},  {'D', "##.#.##.##.###."},
    {'E', "####..##.#..###"}, {'F', "####..##.#..#.."}, {'G', ".###..#.##.#.##"},  {'H', "#.##.#####.##.#"},
    {'I', "###.#..#..#.###"}, {'J', "..#..#..##.#.#."}, {'K', "#.##.###.#.##.#"},  {'L', "#..#..#..#..###"},
    {'M', "#.########.##.#"}, {'N', "##.#.##.##.##.#"}, {'O', ".#.#.##.##.#.#."},  {'P', "##.#.###.#..#.."},
    {'Q', ".#.#.##.###..##"}, {'R', "##.#.###.#.##.#"}, {'S', ".###...#...###."},  {'T', "###.#..#..#..#."},
    {'U', "#.##.##.##.####"}, {'V', "#.##.##.##.#.#."}, {'W', "#.##.########.#"},  {'X', "#.##.#.#.#.##.#"},
    {'Y', "#.##.#.#..#..#."}, {'Z', "###..#.#.#..###"}, {'0', "####.##.##.####"},  {'1', ".#.##..#..#.###"},
    {'2', "##...#.#.#..###"}, {'3', "##...#.#...###."}, {'4', "#.##.####..#..#"},  {'5', "####..##...###."},
    {'6', ".###..####.####"}, {'7', "###..#.#..#..#."}, {'8', "####.#####.####"},  {'9', "####.####..###."},
    {' ', "..............."}, {'+', "....#.###.#...."}, {';', "....#.....#.#.."},  {':', "....#.....#...."},
    {'(', "..#.#..#..#...#"}, {')', "#...#..#..#.#.."}, {'^', ".#.#.#........."},  {',', "..........#.#.."},
    {'.', ".............#."}, {'-', "......###......"}, {'\'', ".#..#.........."}, {'?', "##...#.#.....#."},
    {'/', "..#..#.#.#..#.."}, {'=', "...###...###..."}, {'_', "............###"},  {'~', "...##..##......"},
    {'<', "..#.#.#...#...#"}, {'>', "#...#...#.#.#.."}, {'\\', "#..#...#...#..#"}, {'!', ".#..#..#.....#."},
};

const char* RowsOf(char c)
{
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    for (const auto& glyph : Glyphs)
        if (glyph.character == c)
            return glyph.rows;
    // The table's own '?' entry ends this recursion; without it an unknown character would recurse
    // without end.
    return RowsOf('?');
}

}  // namespace

OverlayBox LayOutOverlay(const std::vector<std::string>& lines, OverlayPlace place, int surface_width,
                         int surface_height)
{
    // Whole steps only: 1280x960 gives min(2, 2) * 2 = 4, while a surface under 640 across or 480
    // down gives 0, raised to 1 so that the letters keep a size.
    const int dot = std::max(1, std::min(surface_width / 640, surface_height / 480) * 2);
    // The extra column and the two extra rows are the gaps between letters and between lines.
    const int advance = (GlyphWidth + 1) * dot, line_height = (GlyphHeight + 2) * dot, margin = 3 * dot;
    size_t longest = 0;
    for (const std::string& line : lines)
        longest = std::max(longest, line.size());
    OverlayBox overlay;
    OverlayRect& box = overlay.box;
    // The gap after the last letter is taken off again, as is the one below the last line, so the
    // margins are equal on all sides. With dot 2, "paused" is 6 * 8 + 12 - 2 = 58 wide and 14 + 12
    // - 4 = 22 high.
    box.width = std::min(surface_width, static_cast<int>(longest) * advance + 2 * margin - dot);
    box.height = std::min(surface_height, static_cast<int>(lines.size()) * line_height + 2 * margin - 2 * dot);
    switch (place) {
    case OverlayPlace::Centre:
        box.x = (surface_width - box.width) / 2;
        box.y = (surface_height - box.height) / 2;
        break;
    case OverlayPlace::TopLeft:
        box.x = box.y = 2 * margin;
        break;
    case OverlayPlace::TopRight:
        // Where the inset does not fit, the box moves back to the edge rather than starting at a
        // negative x.
        box.x = std::max(0, surface_width - box.width - 2 * margin);
        box.y = 2 * margin;
        break;
    case OverlayPlace::BottomLeft:
        box.x = 2 * margin;
        box.y = std::max(0, surface_height - box.height - 2 * margin);
        break;
    }
    // A line longer than the surface is cut at its edge.
    box.width = std::min(box.width, surface_width - box.x);
    box.height = std::min(box.height, surface_height - box.y);
    for (size_t row = 0; row < lines.size(); ++row) {
        for (size_t column = 0; column < lines[row].size(); ++column) {
            const char* rows = RowsOf(lines[row][column]);
            const int left = box.x + margin + static_cast<int>(column) * advance;
            const int top = box.y + margin + static_cast<int>(row) * line_height;
            for (int i = 0; i < GlyphWidth * GlyphHeight; ++i) {
                // Dot i is in column i % 3 and row i / 3: with dot 2, i = 7 lies 2 across and 4
                // down from the glyph's corner.
                const OverlayRect stroke{left + i % GlyphWidth * dot, top + i / GlyphWidth * dot, dot, dot};
                // A dot is kept whole or dropped, so no stroke leaves the box. Only the right and
                // bottom need testing, as the text starts a margin inside the other two edges.
                if (rows[i] == '#' && stroke.x + dot <= box.x + box.width && stroke.y + dot <= box.y + box.height)
                    overlay.strokes.push_back(stroke);
            }
        }
    }
    return overlay;
}

// The values go in by position, in the order of DemoOverlay's fields; two swapped flags would
// still compile and show the wrong marker.
DemoOverlay DemoOverlayNow() { return {DemoHelpShown(), DemoPaused(), DemoRecording(), DemoNotice()}; }

std::vector<OverlayBox> LayOutDemoOverlay(const DemoOverlay& overlay, int surface_width, int surface_height)
{
    // The help comes first, so that on a small surface the markers and the notice are filled over
    // it.
    std::vector<OverlayBox> boxes;
    if (overlay.help)
        boxes.push_back(LayOutOverlay(DemoHelpLines(InWindow), OverlayPlace::Centre, surface_width, surface_height));
    if (overlay.paused)
        boxes.push_back(LayOutOverlay({"paused"}, OverlayPlace::TopLeft, surface_width, surface_height));
    if (overlay.recording)
        boxes.push_back(LayOutOverlay({"recording"}, OverlayPlace::TopRight, surface_width, surface_height));
    if (!overlay.notice.empty())
        boxes.push_back(LayOutOverlay({overlay.notice}, OverlayPlace::BottomLeft, surface_width, surface_height));
    return boxes;
}
