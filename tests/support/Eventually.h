#pragma once

#include <QTest>

#include <gtest/gtest.h>

// The longest wait for a condition: a window's page transition or a layout
// pass can take seconds on a loaded 2-core machine. A condition that holds
// ends the wait at once.
inline constexpr int kEventuallyMs = 20000;

// Waits up to kEventuallyMs, handling events, for a condition, and fails the
// test (returning from it) when it never holds. Qt's QTRY_* macros report to
// a QTest run: inside a GoogleTest body they only return early, and the test
// passes.
#define ASSERT_EVENTUALLY(condition)                                                                   \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return bool(condition); }, kEventuallyMs))             \
        << "never true: " #condition

// The same for a value that must come to equal another; a failure shows both.
#define ASSERT_EVENTUALLY_EQ(actual, expected)                                                         \
    do {                                                                                               \
        (void)QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, kEventuallyMs);       \
        ASSERT_EQ(actual, expected);                                                                   \
    } while (false)
