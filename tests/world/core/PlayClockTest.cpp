/*
 * Pins down PlayClock, which moves a time through a range of a clip by the module-wide frame step
 * times its own speed, looping or stopping at the range ends. It marks a wrap or a coming end in a
 * state value. The step in milliseconds comes from the FrameTimeControl singleton; FrameStep sets
 * it for one scope and resets it on exit, so a test that ticks holds one. The table traces single
 * ticks, and the remaining tests cover the clamping done by SetLength, SetRange, Seek, SetSpeed
 * and Play, the warning at speed 0, and how FrameTimeControl reaches the host's client.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/host/InterfaceRegistry.h"
#include "platform/host/RecordingClient.h"
#include "tests/support/world/LogCapture.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/InterfaceTable.h"
#include "world/scene/Module.h"
#include "world/core/PlayClock.h"

namespace {

using namespace quor;

// Sets the module-wide step to step ms per frame; back to all zero afterwards.
class FrameStep {
public:
    explicit FrameStep(double step) {
        // 1000 frames per second at speed "step" gives exactly step ms per frame.
        FrameTimeControl& c = FrameTimeControl::Instance();
        c.SetFrameRate(1000);
        c.SetSpeed(static_cast<float>(step));
    }
    // Resetting on exit keeps one test's step from leaking into the next, since the control is
    // module-wide.
    ~FrameStep() { FrameTimeControl::Instance().Reset(); }
};

// Inputs first (clip length, range, start time, loop, reverse, step in ms), then the expected
// return, time, loop count, state and whether the clock still plays.
struct TickCase {
    const char* what;
    double length, start, end, time;
    bool loop, reverse;
    double step;
    // expected
    bool result;
    double time2;
    unsigned loops;
    int state;
    bool playing;
};

TEST(PlayClock, TickTable) {
    // In these rows state is 1 after a wrap and 2 when the next step of the same size would cross
    // the range end, or when a clip that plays once stops at its end; otherwise it is 0. For
    // example, 85 + 10 = 95 does not wrap, but 95 + 10 would, so that row expects 2. Likewise 5 -
    // 96 wraps to 9, and 9 - 96 would wrap again. An open-ended clock (length -1) adds the step
    // even with reverse set.
    const TickCase cases[] = {
        {"loop wraps at the end", 100, 0, 100, 95, true, false, 10, true, 5, 1, 1, true},
        {"loop warns before the wrap", 100, 0, 100, 85, true, false, 10, true, 95, 0, 2, true},
        {"loop wraps several times", 100, 0, 100, 50, true, false, 250, true, 0, 3, 2, true},
        {"once stops at the end", 100, 0, 100, 95, false, false, 10, true, 100, 0, 2, false},
        {"once inside the range", 100, 20, 80, 30, false, false, 10, true, 40, 0, 0, true},
        {"reverse once stops at the start", 100, 0, 100, 5, false, true, 10, true, 0, 0, 2, false},
        {"reverse loop wraps", 100, 0, 100, 5, true, true, 10, true, 95, 1, 1, true},
        {"reverse loop wraps and warns", 100, 0, 100, 5, true, true, 96, true, 9, 1, 2, true},
        {"reverse inside the range", 100, 0, 100, 15, true, true, 10, true, 5, 0, 0, true},
        {"open-ended just adds", -1, 0, -1, 7, false, true, 10, true, 17, 0, 0, true},
        {"zero frame time stands still", 100, 0, 100, 40, true, false, 0, true, 40, 0, 0, true},
        {"zero length does nothing", 0, 0, 0, 0, true, false, 10, false, 0, 0, 0, true},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.what);
        FrameStep step(c.step);
        PlayClock clock;
        clock.length = c.length;
        clock.rangeStart = c.start;
        clock.rangeEnd = c.end;
        clock.time = c.time;
        clock.loop = c.loop;
        clock.reverse = c.reverse;
        // Tick reports false only for the zero-length row here; every other row moves or at least
        // tries to.
        EXPECT_EQ(clock.Tick(), c.result);
        EXPECT_NEAR(clock.time, c.time2, 1e-9);
        EXPECT_EQ(clock.loopCount, c.loops);
        EXPECT_EQ(clock.state, c.state);
        EXPECT_EQ(clock.playing != 0, c.playing);
    }
}

// A host that never sets the speed sees nothing move: the first playing clock that ticks at
// speed 0 says why, once.
TEST(PlayClock, TickingAtSpeedZeroWarnsOnce) {
    test::LogCapture log;
    // After a reset the speed is 0, so no step is taken: two ticks leave the time at 0.
    FrameTimeControl::Instance().Reset();
    PlayClock clock;
    clock.SetLength(100);
    ASSERT_TRUE(clock.Play());
    clock.Tick();
    clock.Tick();
    EXPECT_EQ(clock.time, 0.0);
    int warnings = 0;
    for (const std::string& line : log.Lines())
        warnings += line.find("[WARNING] Frame-time speed is 0") != std::string::npos;
    EXPECT_EQ(warnings, 1) << log.Joined();
    // Stopped clocks and a set speed say nothing.
    log.Clear();
    FrameTimeControl::Instance().Reset();
    // A clock that is not playing must not warn even at speed 0.
    clock.playing = 0;
    clock.Tick();
    FrameStep step(10);
    ASSERT_TRUE(clock.Play());
    clock.Tick();
    EXPECT_FALSE(log.Contains("Frame-time speed")) << log.Joined();
}

// With a step of 10, 95 wraps to 5 and sets state 1; the next tick lands on 15, so the 1 moves to
// previousState and state drops to 0.
TEST(PlayClock, StatePulsesMoveToPrevious) {
    FrameStep step(10);
    PlayClock clock;
    clock.SetLength(100);
    clock.time = 95;
    clock.Tick();
    EXPECT_EQ(clock.state, 1);
    clock.Tick();
    EXPECT_EQ(clock.previousState, 1);
    EXPECT_EQ(clock.state, 0);
    // A new clock starts playing, which is why this clock ticks without a Play call.
    EXPECT_FALSE(PlayClock().playing == 0);
    clock.playing = 0;
    EXPECT_FALSE(clock.Tick());
}

// With start equal to end there is no span to move through, so the time stays at 50 in both
// directions and the tick must still return.
TEST(PlayClock, DegenerateRangeCannotHangATick) {
    FrameStep step(10);
    PlayClock clock;
    clock.length = 100;
    clock.rangeStart = clock.rangeEnd = 50;
    clock.time = 50;
    EXPECT_TRUE(clock.Tick());
    EXPECT_EQ(clock.time, 50);
    clock.reverse = 1;
    EXPECT_TRUE(clock.Tick());
    EXPECT_EQ(clock.time, 50);
    // A huge step over a short range is counted, not walked.
    clock.reverse = 0;
    clock.rangeStart = 0;
    clock.rangeEnd = 0.001;
    // A step of 10 × 1e9 ms over a span of 0.001 must wrap a huge number of times; the test only
    // asks for the time to land inside the range with the wraps counted.
    clock.speed = 1e9f;
    EXPECT_TRUE(clock.Tick());
    EXPECT_GE(clock.time, 0.0);
    EXPECT_LE(clock.time, 0.001);
    EXPECT_GT(clock.loopCount, 1000u);
}

// A length below kShortestSpan raises the length to it. After SetLength(10) the range still ends
// at 10, and a tinier length leaves that end as it was, while 500 sets both the length and the
// end.
TEST(PlayClock, SetLength) {
    PlayClock clock;
    clock.SetLength(10);
    EXPECT_DOUBLE_EQ(clock.length, PlayClock::kShortestSpan);
    EXPECT_DOUBLE_EQ(clock.rangeStart, 0);
    EXPECT_DOUBLE_EQ(clock.rangeEnd, 10);
    clock.SetLength(0.00005f);
    EXPECT_DOUBLE_EQ(clock.length, PlayClock::kShortestSpan);
    EXPECT_DOUBLE_EQ(clock.rangeEnd, 10);
    clock.SetLength(500);
    EXPECT_DOUBLE_EQ(clock.length, 500);
    EXPECT_DOUBLE_EQ(clock.rangeEnd, 500);
}

// A range of -5 to 20 is clamped to start at 0 and widened to kShortestSpan. The time of 500 then
// lies outside it, so it moves to the start with state 1. In reverse, 990 to 1200 is cut to end at
// 1000, the start is pulled back by kShortestSpan, and the time goes to the end.
TEST(PlayClock, SetRangeKeepsTheShortestSpanInsideTheClip) {
    PlayClock clock;
    clock.SetRange(10, 20);  // no length yet: ignored
    EXPECT_DOUBLE_EQ(clock.rangeEnd, 0);
    clock.SetLength(1000);
    clock.time = 500;
    clock.SetRange(-5, 20);
    EXPECT_DOUBLE_EQ(clock.rangeStart, 0);
    EXPECT_DOUBLE_EQ(clock.rangeEnd, PlayClock::kShortestSpan);
    EXPECT_EQ(clock.state, 1);  // the time was outside: moved to the start
    EXPECT_DOUBLE_EQ(clock.time, 0);
    clock.reverse = 1;
    clock.SetRange(990, 1200);
    EXPECT_DOUBLE_EQ(clock.rangeEnd, 1000);
    EXPECT_DOUBLE_EQ(clock.rangeStart, 1000 - PlayClock::kShortestSpan);
    EXPECT_DOUBLE_EQ(clock.time, 1000);  // reverse: moved to the end
}

TEST(PlayClock, Seek) {
    PlayClock clock;
    clock.SetLength(100);
    struct Case {
        float to;
        double time;
        int state;
    } cases[] = {{250, 50, 0}, {40, 40, 0}, {-5, 0, 1}, {100, 100, 2}, {0.00001f, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        clock.Seek(c.to);
        EXPECT_NEAR(clock.time, c.time, 1e-9);
        EXPECT_EQ(clock.state, c.state);
    }
    // Without a length a seek is ignored; an open-ended clock takes any non-negative time as
    // given.
    PlayClock empty;
    empty.Seek(30);
    EXPECT_EQ(empty.time, 0);
    PlayClock open;
    open.ResetOpenEnded();
    open.Seek(30);
    EXPECT_EQ(open.time, 30);
    open.Seek(-3);
    EXPECT_EQ(open.time, 0);
    EXPECT_EQ(open.state, 1);
}

TEST(PlayClock, SetSpeedKeepsOneStepUnderHalfTheClip) {
    FrameStep step(10);
    PlayClock clock;
    clock.SetLength(100);
    // The step is 10 ms, so speed 4 moves 40, under half the clip of 100. Speed 8 would move 80,
    // so it is cut to 5, which moves 50.
    clock.SetSpeed(4);
    EXPECT_FLOAT_EQ(clock.speed, 4);
    clock.SetSpeed(8);
    EXPECT_FLOAT_EQ(clock.speed, 5);
    PlayClock open;
    open.ResetOpenEnded();
    open.SetSpeed(3);
    EXPECT_FLOAT_EQ(open.speed, 3);  // never turned negative
}

// Play fails without a length. At the end of a forward clip it restarts from 0, and in reverse
// from 100. An open-ended clock restarts from 0 with reverse cleared, and Clear stops the clock
// and zeroes its length.
TEST(PlayClock, PlayRestartsFromTheProperEnd) {
    PlayClock clock;
    EXPECT_FALSE(clock.Play());  // no length
    clock.SetLength(100);
    clock.time = 100;
    clock.playing = 0;
    EXPECT_TRUE(clock.Play());
    EXPECT_EQ(clock.playing, 1);
    EXPECT_EQ(clock.time, 0);
    clock.reverse = 1;
    EXPECT_TRUE(clock.Play());
    EXPECT_EQ(clock.time, 100);
    clock.ResetOpenEnded();
    clock.reverse = 1;
    clock.time = 50;
    EXPECT_TRUE(clock.Play());
    EXPECT_EQ(clock.time, 0);
    EXPECT_EQ(clock.reverse, 0);
    clock.Clear();
    EXPECT_EQ(clock.playing, 0);
    EXPECT_EQ(clock.length, 0);
}

TEST(FrameTimeControl, MillisecondsPerFrame) {
    FrameTimeControl& c = FrameTimeControl::Instance();
    c.Reset();
    EXPECT_EQ(GetFrameMilliseconds(), 0);
    EXPECT_EQ(c.SetFrameRate(50), 50);
    EXPECT_EQ(GetFrameMilliseconds(), 0);  // speed still 0
    // 1000 / 50 ms per frame times speed 2 gives 40. After rate 0, 60 is used, so 2000 / 60, while
    // GetFrameRate still reports 0.
    EXPECT_EQ(c.SetSpeed(2.0f), 50);
    EXPECT_DOUBLE_EQ(GetFrameMilliseconds(), 40.0);
    c.SetFrameRate(0);  // 60 stands in for 0
    EXPECT_DOUBLE_EQ(GetFrameMilliseconds(), 2000.0 / 60.0);
    EXPECT_EQ(GetFrameRate(), 0);
    c.Reset();
}

// The host's speed multiplies every clock's step: one that is not a number would leave every
// playing clock at NaN for good, even after the host set a proper speed again.
TEST(FrameTimeControl, SpeedThatIsNotANumberKeepsTheStep) {
    // The control is obtained through the client, so the interface table is reset before and after
    // to keep this client out of other tests.
    ResetInterfaces();
    FrameTimeControl::Instance().Reset();
    host::RecordingClient client;
    host::InterfaceRegistry reg;
    reg.Add<client::IClient>("IClient_1.3", &client);
    GetIntf()->Initialize(&reg);
    PlayClock clock;
    IFrameTimeControl* control = client.FrameTimeControl();
    ASSERT_NE(control, nullptr);
    control->SetFrameRate(1000);
    control->SetSpeed(10.0f);
    clock.SetLength(1000);
    // Each bad speed must be refused: SetSpeed still returns the rate, the step stays 10 ms, and a
    // tick moves the time by exactly that much.
    for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(control->SetSpeed(bad), 1000);
        EXPECT_DOUBLE_EQ(GetFrameMilliseconds(), 10.0);
        const double before = clock.time;
        EXPECT_TRUE(clock.Tick());
        EXPECT_DOUBLE_EQ(clock.time, before + 10.0);
    }
    FrameTimeControl::Instance().Reset();
    ResetInterfaces();
}

TEST(FrameTimeControl, HandedToTheClientEvenWhenClocksCameFirst) {
    ResetInterfaces();
    // The first clock is made before any client exists; Initialize must hand the control over
    // anyway, and a later clock must not hand it over a second time.
    PlayClock early;  // no client yet: nothing to hand to
    host::RecordingClient client;
    host::InterfaceRegistry reg;
    reg.Add<client::IClient>("IClient_1.3", &client);
    GetIntf()->Initialize(&reg);
    EXPECT_EQ(client.FrameTimeControl(), &FrameTimeControl::Instance());
    PlayClock later;
    EXPECT_EQ(client.FrameTimeControlHandOvers(), 1);  // once per client
    ResetInterfaces();
}

}  // namespace
