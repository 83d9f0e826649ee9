#pragma once

#include <QTest>

#include <gtest/gtest.h>

// Waits up to five seconds, handling events, for a condition, and fails the
// test (returning from it) when it never holds. Qt's QTRY_* macros report to
// a QTest run: inside a GoogleTest body they only return early, and the test
// passes.
#define ASSERT_EVENTUALLY(condition)                                                                   \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return bool(condition); }, 5000)) << "never true: " #condition

// The same for a value that must come to equal another; a failure shows both.
#define ASSERT_EVENTUALLY_EQ(actual, expected)                                                         \
    do {                                                                                               \
        (void)QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, 5000);                \
        ASSERT_EQ(actual, expected);                                                                   \
    } while (false)
