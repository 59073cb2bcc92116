/*
 * Runs the demo's frame loop against fakes that script its input and record its calls. A test
 * loads random draws, keys by frame number or port reads into the fake state, calls MainRoutine,
 * which runs until an Escape ends it, and then compares fake::Calls for the order of service calls
 * or fake::Frames for the state of each frame. The fake state is global, so it is reset before
 * each test and again for each table case that runs the loop. WaitRetraceEnd is tested by a direct
 * call.
 */
#include "app/demo.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class FrameLoopTest : public testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    // Start-up draws: the shape (Random(4)), then the speeds as Random(11), Random(11), Random(21).
    static void StartWith(uint16_t shape, uint16_t x, uint16_t y, uint16_t z)
    {
        // Assignment drops draws queued earlier, so this comes before ThenFrameDraws, which
        // appends.
        fake::RandomResults = {shape, x, y, z};
    }
    // A frame takes r from Random(100), then s from Random(50). The queue is used in call order,
    // so a shape drawn because of r sits between the two and a speed drawn because of s follows s.
    static void ThenFrameDraws(std::initializer_list<uint16_t> draws)
    {
        fake::RandomResults.insert(fake::RandomResults.end(), draws);
    }
    static long CallsOf(const std::string& call)
    {
        return std::count(fake::Calls.begin(), fake::Calls.end(), call);
    }
};

TEST_F(FrameLoopTest, OneFrameRunCallsTheServicesInOrder)
{
    // The shape is its draw plus 1 and the speeds are their draws minus 5, 5 and 10: shape 2,
    // speeds 5, -5, 10. One frame adds the speeds to angles of 0, and -5 wraps to 251.
    StartWith(1, 10, 0, 20);
    ThenFrameDraws({0, 0});
    fake::KeysAtFrame[1] = {27};
    MainRoutine();
    const std::vector<std::string> expected = {
        "Randomize",        "InitGraph(9, 1, bgi)", "Random(4) = 1",   "Random(11) = 10",
        "Random(11) = 0",   "Random(21) = 20",      "SetVisualPage(1)", "SetActivePage(0)",
        "ReadPortWord(986)", "ClearDevice",         "Random(100) = 0", "Random(50) = 0",
        "KeyPressed = true", "ReadKey = 27",        "KeyPressed = false", "CloseGraph",
    };
    EXPECT_EQ(fake::Calls, expected);
    ASSERT_EQ(fake::Frames.size(), 1u);
    const FrameRecord& frame = fake::Frames[0];
    EXPECT_EQ(frame.shape, 2);
    EXPECT_EQ(frame.speed_x, 5);
    EXPECT_EQ(frame.speed_y, -5);
    EXPECT_EQ(frame.speed_z, 10);
    EXPECT_EQ(frame.angle_x, 5);
    EXPECT_EQ(frame.angle_y, 251);
    EXPECT_EQ(frame.angle_z, 10);
    EXPECT_GT(frame.pixels, 0) << "the frame after Escape is still drawn";
}

TEST_F(FrameLoopTest, PagesAlternateStartingWithPageOneOnView)
{
    fake::KeysAtFrame[4] = {27};
    MainRoutine();
    ASSERT_EQ(fake::Frames.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(fake::Frames[k].visual, (k + 1) % 2) << "frame " << k + 1;
        EXPECT_EQ(fake::Frames[k].active, k % 2) << "frame " << k + 1;
    }
}

struct AngleRow {
    // Counted from 1, like KeysAtFrame; fake::Frames is indexed from 0.
    long frame;
    int x, y, z;
};

struct SpinCase {
    uint16_t draw_x, draw_y, draw_z;  // speeds + 5, + 5, + 10
    // Ascending and not empty: the last row's frame is where Escape ends the run.
    std::vector<AngleRow> rows;
};

TEST_F(FrameLoopTest, AnglesWrapIntoOneTurnKeepingZeroAnd256)
{
    // An angle above 256 loses 256 and a negative one gains it, while 0 and 256 stay. With speeds
    // 4, -4, 10, frame 64 has x = 256 and y = 0; frame 65 has x = 260 - 256 = 4 and y = -4 + 256 =
    // 252.
    const SpinCase cases[] = {
        {9, 1, 20, {{1, 4, 252, 10}, {25, 100, 156, 250}, {26, 104, 152, 4}, {63, 252, 4, 118},
                    {64, 256, 0, 128}, {65, 4, 252, 138}}},
        {5, 10, 0, {{1, 0, 5, 246}, {25, 0, 125, 6}, {26, 0, 130, 252}, {52, 0, 260 - 256, 248}}},
    };
    for (const SpinCase& c : cases) {
        // SetUp ran once for the whole test; frames left from the previous case would spoil the
        // count below.
        fake::Reset();
        StartWith(0, c.draw_x, c.draw_y, c.draw_z);
        const long last = c.rows.back().frame;
        fake::KeysAtFrame[last] = {27};
        MainRoutine();
        ASSERT_EQ(fake::Frames.size(), static_cast<size_t>(last));
        for (const AngleRow& row : c.rows) {
            const FrameRecord& frame = fake::Frames[row.frame - 1];
            EXPECT_EQ(frame.angle_x, row.x) << "frame " << row.frame;
            EXPECT_EQ(frame.angle_y, row.y) << "frame " << row.frame;
            EXPECT_EQ(frame.angle_z, row.z) << "frame " << row.frame;
        }
    }
}

struct DrainCase {
    const char* name;
    std::map<long, std::vector<unsigned char>> typed;
    std::vector<unsigned char> last_key_by_frame;  // the loop ends after the last
};

TEST_F(FrameLoopTest, OnlyTheLastCharacterOfADrainDecides)
{
    // The queue is drained first and 27 is looked for afterwards. {27, 'a'} leaves 'a', so the
    // loop runs on to frame 3; {0, 27} leaves 27 and ends it, though that 27 is a scan code. The
    // last key starts at 0 and survives frames without keys.
    const DrainCase cases[] = {
        {"Escape then a letter goes on", {{1, {27, 'a'}}, {3, {27}}}, {'a', 'a', 27}},
        {"a letter then Escape ends", {{1, {'a', 27}}}, {27}},
        {"a two-character key ending in 27 ends", {{2, {0, 27}}}, {0, 27}},
        {"a frame without keys keeps the last key", {{1, {0, 72}}, {3, {27}}}, {72, 72, 27}},
    };
    for (const DrainCase& c : cases) {
        fake::Reset();
        fake::KeysAtFrame = c.typed;
        MainRoutine();
        std::vector<unsigned char> seen;
        for (const FrameRecord& frame : fake::Frames)
            seen.push_back(frame.last_key);
        EXPECT_EQ(seen, c.last_key_by_frame) << c.name;
    }
}

TEST_F(FrameLoopTest, OnlyThreeInAHundredBuildsANewShape)
{
    StartWith(0, 6, 4, 11);  // speeds 1, -1, 1
    ThenFrameDraws({0, 0, 2, 0, 3, 1, 0, 4, 0, 99, 0});  // r, s per frame; r = 3 then draws the shape
    fake::KeysAtFrame[5] = {27};
    MainRoutine();
    EXPECT_EQ(CallsOf("Random(4) = 0"), 1);
    EXPECT_EQ(CallsOf("Random(4) = 1"), 1);
    ASSERT_EQ(fake::Frames.size(), 5u);
    // Draw 1 at frame 3 gives shape 2 in that same frame; r = 2 and r = 4, the neighbours of 3,
    // change nothing.
    const int16_t shapes[] = {1, 1, 2, 2, 2};
    for (size_t k = 0; k < 5; ++k) {
        const FrameRecord& frame = fake::Frames[k];
        EXPECT_EQ(frame.shape, shapes[k]) << "frame " << k + 1;
        EXPECT_EQ(frame.angle_x, k + 1) << "a new shape keeps the angles";
        EXPECT_EQ(frame.angle_y, 255 - k);
        EXPECT_EQ(frame.speed_z, 1) << "and the speeds";
    }
}

struct SpeedCase {
    uint16_t s;
    const char* then_draws;  // the Random call that follows, or nullptr
    int16_t x, y, z;         // speeds after the frame
};

TEST_F(FrameLoopTest, SpeedEventsChangeOneAxisFromTheNextFrame)
{
    // The start speeds are 1, -1, 1. s = 4, 5 and 6 redraw x, y and z with the start-up offsets
    // (10 - 5 = 5, 0 - 10 = -10); 3 and 7 lie just outside, and 49 is the highest draw of
    // Random(50).
    const SpeedCase cases[] = {
        {3, nullptr, 1, -1, 1},          {4, "Random(11) = 10", 5, -1, 1}, {5, "Random(11) = 10", 1, 5, 1},
        {6, "Random(21) = 0", 1, -1, -10}, {7, nullptr, 1, -1, 1},       {49, nullptr, 1, -1, 1},
    };
    for (const SpeedCase& c : cases) {
        fake::Reset();
        StartWith(0, 6, 4, 11);
        ThenFrameDraws({0, c.s});
        // Queued only where the loop takes it; otherwise the second frame would get it as its r.
        if (c.then_draws != nullptr)
            ThenFrameDraws({static_cast<uint16_t>(c.s == 6 ? 0 : 10)});
        ThenFrameDraws({0, 0});
        fake::KeysAtFrame[2] = {27};
        MainRoutine();
        ASSERT_EQ(fake::Frames.size(), 2u);
        if (c.then_draws != nullptr) {
            EXPECT_EQ(CallsOf(c.then_draws), 1) << "s = " << c.s;
        }
        // Six start-up calls, seven in frame 1, nine in frame 2 with its Escape, and CloseGraph
        // make 23; the event's draw adds one.
        EXPECT_EQ(fake::Calls.size(), c.then_draws != nullptr ? 24u : 23u) << "s = " << c.s;
        const FrameRecord &first = fake::Frames[0], &second = fake::Frames[1];
        EXPECT_EQ(first.speed_x, c.x) << "s = " << c.s;
        EXPECT_EQ(first.speed_y, c.y) << "s = " << c.s;
        EXPECT_EQ(first.speed_z, c.z) << "s = " << c.s;
        EXPECT_EQ(first.angle_x, 1) << "the old speed moved frame 1";
        EXPECT_EQ(second.angle_x, 1 + c.x) << "the new speed moves frame 2";
        // 1 - 10 = -9 wraps to 247; an unchanged speed gives 1 + 1 = 2.
        EXPECT_EQ(second.angle_z, c.z == -10 ? 247 : 2);
    }
}

struct RetraceCase {
    std::deque<uint16_t> status;
    size_t reads;
};

TEST_F(FrameLoopTest, WaitRetraceEndPollsOnlyWhileInRetrace)
{
    // Only bit 3 (value 8) keeps the wait going: 0xFFF7 has every other bit set and ends it at
    // once, while 8, 8, 9 hold it until the 1 of the fourth read.
    const RetraceCase cases[] = {
        {{0}, 1}, {{0xFFF7}, 1}, {{8, 0}, 2}, {{8, 8, 9, 1}, 4}, {{0x0008, 0xFFFF, 0x0000}, 3},
    };
    for (const RetraceCase& c : cases) {
        fake::Reset();
        fake::StatusReads = c.status;
        WaitRetraceEnd();
        EXPECT_EQ(fake::Calls.size(), c.reads);
        EXPECT_EQ(CallsOf("ReadPortWord(986)"), static_cast<long>(c.reads));
    }
}

}  // namespace
