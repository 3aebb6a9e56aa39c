/*
 * Checks the frame size graph in two parts: the pure calculation of bars and scale label, and the
 * thread that draws them on a view. History entries carry a size in their magnitude and a key
 * frame in their sign, and bars are scaled against a peak passed separately. The thread test
 * shares atomics with the graph and inspects the fake view's record after stop().
 */
#include "capture/SizeGraph.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/capture/CaptureFixture.h"

using namespace vistrel;
using namespace vistrel::test;

TEST(SizeGraph, BarsScaleToThePeakAndMarkKeyFrames) {
    int32_t history[100] = {};
    history[0] = 1000;   // full height
    history[1] = -500;   // key frame, half height
    history[2] = 333;    // 40 - 13.32 = 26.68 -> 26
    history[50] = 10;    // 40 - 0.4 = 39.6 -> 39
    history[99] = 2000;  // ahead of the peak that was read: clipped to the control
    const auto bars = SizeGraph::computeBars(history, 1000, 66, 40);
    ASSERT_EQ(bars.size(), 100u);

    // Bar i runs from i * 66 / 100 to (i + 1) * 66 / 100, rounded down, so at 66 pixels some bars,
    // such as 0 and 50, get no width.
    const struct {
        int index, x0, x1, y0;
        bool key;
    } cases[] = {
        {0, 0, 0, 0, false},     {1, 0, 1, 20, true},     {2, 1, 1, 26, false},   {3, 1, 2, 40, false},
        {50, 33, 33, 39, false}, {98, 64, 65, 40, false}, {99, 65, 66, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(bars[c.index].x0, c.x0);
        EXPECT_EQ(bars[c.index].x1, c.x1);
        EXPECT_EQ(bars[c.index].y0, c.y0);
        EXPECT_EQ(bars[c.index].y1, 40);
        EXPECT_EQ(bars[c.index].keyFrame, c.key);
    }
    // At the start every entry is 0 and the peak 1: no bar has height.
    const int32_t empty[100] = {};
    for (const GraphBar& bar : SizeGraph::computeBars(empty, 1, 200, 80)) EXPECT_EQ(bar.y0, 80);
}

TEST(SizeGraph, ScaleLabelIsThePeakInWholeKilobytes) {
    EXPECT_EQ(SizeGraph::scaleLabel(1), "0Kb");
    EXPECT_EQ(SizeGraph::scaleLabel(1023), "0Kb");
    EXPECT_EQ(SizeGraph::scaleLabel(1024), "1Kb");
    // 150000 / 1024 = 146.48, cut to 146.
    EXPECT_EQ(SizeGraph::scaleLabel(150000), "146Kb");
}

TEST(SizeGraph, ThreadDrawsUntilStoppedThenClears) {
    FakeView view;
    std::array<std::atomic<int32_t>, 100> history{};
    history[99] = -3000;
    std::atomic<int32_t> peak{3000};
    SizeGraph graph(view, history.data(), peak);

    graph.start(true);
    // Without this wait, stop() could come before the first drawing and leave no bars to check.
    view.waitFor([&] { return view.graphDraws >= 1; }, 5);
    graph.stop();
    EXPECT_GE(view.graphDraws, 1);
    EXPECT_EQ(view.graphClears, 1);
    // 3000 / 1024 = 2.93, cut to 2.
    EXPECT_EQ(view.graphScaleText, "2Kb");
    ASSERT_EQ(view.lastBars.size(), 100u);
    EXPECT_TRUE(view.lastBars[99].keyFrame);
    EXPECT_EQ(view.lastBars[99].y0, 0);

    // With the statistics off nothing is drawn or cleared; the thread still ends on request.
    FakeView quiet;
    SizeGraph off(quiet, history.data(), peak);
    off.start(false);
    off.stop();
    EXPECT_EQ(quiet.graphDraws, 0);
    EXPECT_EQ(quiet.graphClears, 0);
    EXPECT_TRUE(quiet.calls.empty());
}
