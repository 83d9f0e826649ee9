/*
 * Tests the time-out window behind the I/O interrupt check: checkInterrupt answers 1 once a window
 * opened by startTimeout, measured on the av_gettime microsecond clock, has outlasted setTimeout,
 * or after requestInterrupt. Otherwise it answers 0. The tests open a window with its start time
 * and then set its length. stopTimeout silences checks but leaves timedOut set, and the next
 * startTimeout clears timedOut and drops any pending request.
 */
#include "VXIOInterrupt.h"
#include "ffmpeg_compat.h"

#include <gtest/gtest.h>

namespace {

// One hour in microseconds, the unit of av_gettime.
constexpr std::int64_t kHour = 3'600'000'000LL;

TEST(AvInterrupt, WindowAnswersOnceItsTimeHasPassed)
{
    VXIOInterrupt window;
    EXPECT_EQ(window.checkInterrupt(), 0) << "no window, no request";

    window.startTimeout(av_gettime());
    window.setTimeout(kHour);
    EXPECT_EQ(window.checkInterrupt(), 0);
    EXPECT_FALSE(window.timedOut());
    EXPECT_EQ(window.timeout(), kHour);

    // A window opened an hour and a bit ago has run out, and keeps answering 1.
    window.startTimeout(av_gettime() - kHour - 1000);
    EXPECT_EQ(window.checkInterrupt(), 1);
    EXPECT_EQ(window.checkInterrupt(), 1);
    EXPECT_TRUE(window.timedOut());

    window.stopTimeout();
    EXPECT_EQ(window.checkInterrupt(), 0) << "closed windows do not fire";
    EXPECT_TRUE(window.timedOut()) << "until the next window opens";

    window.startTimeout(av_gettime());
    // A zero length means any elapsed time exceeds the window.
    window.setTimeout(0);
    EXPECT_EQ(window.checkInterrupt(), 1) << "a zero time-out fires at the first check";
}

TEST(AvInterrupt, RequestFiresOutsideWindowsAndIsWithdrawnByTheNextOne)
{
    VXIOInterrupt window;
    window.requestInterrupt();
    EXPECT_EQ(window.checkInterrupt(), 1);
    EXPECT_TRUE(window.timedOut());

    const std::int64_t start = av_gettime();
    window.startTimeout(start);
    window.setTimeout(kHour);
    EXPECT_EQ(window.timeoutStart(), start);
    EXPECT_FALSE(window.timedOut());
    // Opening a window discards a request made before it.
    EXPECT_EQ(window.checkInterrupt(), 0) << "the request was lost with the new window";

    window.requestInterrupt();
    EXPECT_EQ(window.checkInterrupt(), 1) << "a request inside a window";
}

} // namespace
