// The render path's retry gate with built engine times: a failed
// initialisation is retried 30 s after the failure, once, and never while
// another one runs.

#include "BeautyTestSupport.h"
#include "beauty_filter.h"

#include <gtest/gtest.h>

using tavro::test::beauty::EngineLog;

namespace {

// Logged at info level exactly once, when the gate lets a retry through.
constexpr const char *kRetryLine = "[volcengine-beauty] Retrying SDK init after previous failure";
constexpr uint64_t kFailedAt = 5'000'000'000'000ull;
// Nanoseconds per second, the unit of the now argument and of init_failed_at_ns.
constexpr uint64_t kSecond = 1'000'000'000ull;

} // namespace

// The steps share one context and run in order. The 30 s step that is let through clears
// init_failed, so the next frame finds nothing to retry; init_failed must stay set until that
// grant.
TEST(BeautyRetryGate, RetriesThirtySecondsAfterAFailureAndOnlyOnce)
{
    EngineLog log;
    beauty_filter_context context;
    context.init_failed = true;
    context.init_failed_at_ns = int64_t(kFailedAt);

    struct Step
    {
        const char *name;
        uint64_t now;
        bool inProgress;
        bool goesOn;
    };
    const Step steps[] = {
        {"right after the failure", kFailedAt, false, false},
        {"at 29.9 s", kFailedAt + 29'900'000'000ull, false, false},
        {"at 30 s while an initialisation runs", kFailedAt + 30 * kSecond, true, false},
        {"at 30 s", kFailedAt + 30 * kSecond, false, true},
        {"on the next frame", kFailedAt + 30 * kSecond + kSecond / 30, false, false},
    };
    int retries = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // The in-progress flag is set before each call. At exactly 30 s, a running initialisation
        // still blocks the retry.
        context.init_in_progress = step.inProgress;
        EXPECT_EQ(beauty_retry_gate(&context, false, step.now), step.goesOn);
        retries += step.goesOn ? 1 : 0;
        EXPECT_EQ(log.count(kRetryLine), retries);
        EXPECT_EQ(context.init_failed.load(), retries == 0);
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LOG_INFO);
    EXPECT_EQ(lines[0].text, kRetryLine);
}

// A true second argument is always let through, even within 30 s of a failure, and neither clears
// init_failed nor logs. With no failure, false is refused even an hour later.
TEST(BeautyRetryGate, TheCreationsRequestAlwaysGoesOnAndNothingElseWithoutAFailure)
{
    EngineLog log;
    beauty_filter_context context;
    EXPECT_TRUE(beauty_retry_gate(&context, true, 0));
    EXPECT_FALSE(beauty_retry_gate(&context, false, kFailedAt + 3600 * kSecond));

    context.init_failed = true;
    context.init_failed_at_ns = int64_t(kFailedAt);
    EXPECT_TRUE(beauty_retry_gate(&context, true, kFailedAt + kSecond));
    EXPECT_TRUE(context.init_failed.load());
    EXPECT_TRUE(log.lines().empty());
}
