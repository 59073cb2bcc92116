#include "platform/display_backend.h"
#include "platform/services/key_queue.h"
#include "platform/services/program_end.h"
#include "platform/services/display.h"
#include "platform/services/graph.h"
#include "platform/headless/headless.h"
#include "platform/services/keyboard.h"
#include "platform/services/page.h"
#include "platform/services/port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool PageIsBlank(int page)
{
    const uint8_t* pixels = PagePixels(page);
    return std::all_of(pixels, pixels + PageSize, [](uint8_t p) { return p == 0; });
}

class HeadlessGraphTest : public testing::Test {
protected:
    void SetUp() override
    {
        UseHeadlessDisplay({});
        int16_t driver = VGA, mode = VGAMed;
        InitGraph(driver, mode, "bgi");
        ClearKeyQueue();
    }
    void TearDown() override { CloseGraph(); }
};

TEST_F(HeadlessGraphTest, PixelsOutsideThePageChangeNothing)
{
    SetActivePage(0);
    // One step past each edge, then the extremes of int16_t. Both pages are checked afterwards,
    // since a wrong offset could land in the other one.
    const int16_t outside[][2] = {{-1, 0}, {640, 0}, {0, 350}, {0, -1}, {32767, -32768}, {-32768, 32767}};
    for (const auto& position : outside)
        PutPixel(position[0], position[1], 15);
    EXPECT_TRUE(PageIsBlank(0));
    EXPECT_TRUE(PageIsBlank(1));
}

TEST_F(HeadlessGraphTest, PixelsInsideTheCornersLand)
{
    SetActivePage(1);
    PutPixel(0, 0, 15);
    PutPixel(639, 349, 7);
    PutPixel(320, 175, 0x108);  // only the low 8 bits are the colour
    const uint8_t* page = PagePixels(1);
    EXPECT_EQ(page[0], 15);
    // (639, 349) is byte 349 * 640 + 639 = 223999, the last of 640 * 350.
    EXPECT_EQ(page[PageSize - 1], 7);
    EXPECT_EQ(page[175 * PageWidth + 320], 8);
    EXPECT_EQ(std::count(page, page + PageSize, 0), PageSize - 3);
    EXPECT_TRUE(PageIsBlank(0));
}

TEST_F(HeadlessGraphTest, ClearDeviceClearsTheActivePageOnly)
{
    for (int16_t page : {0, 1}) {
        SetActivePage(page);
        PutPixel(10, 10, 15);
    }
    SetActivePage(0);
    ClearDevice();
    EXPECT_TRUE(PageIsBlank(0));
    EXPECT_EQ(PagePixels(1)[10 * PageWidth + 10], 15);
}

// What a page may hold other than 0, as the page's display reads it to paint only what changed:
// the pixels put since the page was cleared, each put of 0 left out, and any pixel at all once
// more were put than are kept; kept only for a display that reads them.
TEST_F(HeadlessGraphTest, APageKnowsThePixelsPutSinceItWasCleared)
{
    const auto put_on = [](int page) {
        const PagePuts puts = PutsOnPage(PagePixels(page));
        return std::pair{std::vector<int32_t>(puts.at, puts.at + puts.count), puts.known};
    };
    using Puts = std::pair<std::vector<int32_t>, bool>;
    PutPixel(3, 2, 15);
    EXPECT_EQ(put_on(0), (Puts{{}, false})) << "the headless display does not read them";

    static const DisplayBackend reading_puts = {HeadlessBackend.open, HeadlessBackend.show, HeadlessBackend.poll,
                                                HeadlessBackend.close, true};
    DriverSettings unpaced;
    unpaced.display = "headless";
    unpaced.timing = TimingMode::Free;
    ForceDisplay(&reading_puts, unpaced);
    int16_t driver = VGA, mode = VGAMed;
    InitGraph(driver, mode, "bgi");
    EXPECT_EQ(put_on(0), (Puts{{}, true})) << "both pages blank when opened";
    SetActivePage(1);
    PutPixel(3, 2, 15);
    PutPixel(640, 0, 15);  // outside: not put
    PutPixel(5, 0, 0);
    PutPixel(3, 2, 7);
    PutPixel(0, 1, 0x100);  // colour 0 in the low byte
    EXPECT_EQ(put_on(1), (Puts{{2 * PageWidth + 3, 2 * PageWidth + 3}, true}));
    EXPECT_EQ(put_on(0), (Puts{{}, true})) << "the other page";
    ClearDevice();
    EXPECT_EQ(put_on(1), (Puts{{}, true}));
    for (int i = 0; i <= 8192; ++i)
        PutPixel(static_cast<int16_t>(i % PageWidth), static_cast<int16_t>(i / PageWidth), 15);
    EXPECT_FALSE(put_on(1).second) << "more puts than are kept";
    ClearDevice();
    EXPECT_EQ(put_on(1), (Puts{{}, true}));
    const uint8_t elsewhere[PageSize] = {};
    EXPECT_FALSE(PutsOnPage(elsewhere).known);
}

TEST_F(HeadlessGraphTest, VisualAndActivePagesAreIndependent)
{
    SetVisualPage(1);
    SetActivePage(0);
    EXPECT_EQ(VisualPage(), 1);
    EXPECT_EQ(ActivePage(), 0);
    SetActivePage(5);  // not a page: ignored
    EXPECT_EQ(ActivePage(), 0);
}

TEST_F(HeadlessGraphTest, HeadlessDisplayIsNeverInRetrace)
{
    // A loop that waits for this bit to clear therefore ends at its first read.
    EXPECT_EQ(ReadPortWord(InputStatus1) & VerticalRetrace, 0);
}

TEST_F(HeadlessGraphTest, TwoCharacterKeysCountTheOwedScanCode)
{
    EXPECT_FALSE(KeyPressed());
    QueueKey('a');
    QueueTwoCharacterKey(72);
    ASSERT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'a');
    ASSERT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 0);
    // If KeyPressed were false between the 0 and the 72, a loop that drains while it is true would
    // stop halfway through the key and later take 72 for a character.
    ASSERT_TRUE(KeyPressed()) << "the scan code still waits";
    EXPECT_EQ(ReadKey(), 72);
    EXPECT_FALSE(KeyPressed());
}

// A flood beyond the queue's bound: the oldest keys go, two-character keys whole, so what is
// read is the latest keys, the Escape typed last among them; a scan code ReadKey owes stays.
TEST_F(HeadlessGraphTest, AFullKeyQueueKeepsTheLatestKeys)
{
    QueueTwoCharacterKey(72);
    EXPECT_EQ(ReadKey(), 0);
    for (size_t i = 0; i < 3 * KeyQueueLimit; ++i)
        i % 3 == 0 ? QueueTwoCharacterKey(80) : QueueKey('a');
    QueueKey(27);
    ASSERT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 72) << "the owed scan code";
    std::vector<int> read;
    while (KeyPressed())
        read.push_back(ReadKey());
    EXPECT_LE(read.size(), KeyQueueLimit);
    EXPECT_GE(read.size(), KeyQueueLimit - 2);
    ASSERT_GE(read.size(), 3u);
    EXPECT_EQ(read.back(), 27) << "the last key typed is read, last";
    for (size_t i = 0; i + 1 < read.size(); ++i)
        EXPECT_EQ(read[i] == 0, i + 1 < read.size() && read[i + 1] == 80) << "a 0 only before its scan code, at " << i;
    EXPECT_NE(read[0], 80) << "no scan code without its 0";
}

// Ctrl+Break queued before a flood is still there after it.
TEST_F(HeadlessGraphTest, AFloodNeverDropsTheBreak)
{
    BreakRequested = 1;
    EXPECT_TRUE(KeyPressed());
    for (size_t i = 0; i < 2 * KeyQueueLimit; ++i)
        QueueKey('a');
    EXPECT_TRUE(EndingKeyQueued()) << "the break is kept";
    ClearKeyQueue();
}

TEST_F(HeadlessGraphTest, BreakIsQueuedAsAKey)
{
    BreakRequested = 1;
    EXPECT_TRUE(KeyPressed());
    EXPECT_TRUE(KeyPressed()) << "asking twice consumes nothing";
    // The key was never read, so it is removed here.
    ClearKeyQueue();
}

TEST(HeadlessRecordingTest, ReportsEachPictureWhenItIsShownAndTheLastAtClose)
{
    std::vector<uint8_t> pictures;
    HeadlessRecording recording;
    recording.escape_at_frame = 3;
    // The first byte is where each frame puts its colour. The vector is captured by reference and
    // has to live until CloseGraph, which still reports a picture.
    recording.on_picture = [&pictures](const uint8_t* page) { pictures.push_back(page[0]); };
    UseHeadlessDisplay(recording);
    int16_t driver = VGA, mode = VGAMed;
    InitGraph(driver, mode, "bgi");
    ClearKeyQueue();
    // Three frames: frame k shows page k mod 2 and draws colour k on the other.
    for (int16_t frame = 1; frame <= 3; ++frame) {
        // Frame 2 shows the page with colour 1 and frame 3 the page with colour 2; colour 3 is
        // never shown and comes from CloseGraph. The blank page shown at frame 1 is not reported.
        SetVisualPage(frame % 2);
        SetActivePage(1 - frame % 2);
        PutPixel(0, 0, frame);
        EXPECT_EQ(KeyPressed(), frame == 3) << "Escape arrives at frame 3";
    }
    EXPECT_EQ(ReadKey(), 27);
    CloseGraph();
    EXPECT_EQ(pictures, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
