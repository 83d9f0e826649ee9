/*
 * Checks the test harness itself: each kind of QML engine warning met while loading must be
 * reported as exactly one gtest failure, console output must not count as a warning, and named
 * items must be found and clicked. The failures are caught by a fake result reporter that spans a
 * harness's whole lifetime, so a harness that reports as it should does not fail these tests.
 */
#include "support/QmlHarness.h"

#include <QQuickItem>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using tavro::test::QmlHarness;

namespace {

// The failures a harness reports for the QML text, caught instead of failing
// this test.
QStringList failuresOf(const QByteArray &qml)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // The harness is made and destroyed inside the reporter's scope, so anything it reports
        // while loading or while being destroyed is caught.
        QmlHarness harness;
        harness.load(qml);
    }
    // Each intercepted result becomes one string, and an empty list means the harness reported
    // nothing.
    QStringList failures;
    for (int i = 0; i < results.size(); ++i)
        failures.append(QString::fromStdString(results.GetTestPartResult(i).message()));
    return failures;
}

} // namespace

// Each kind of fault the engine reports fails the test that meets it.
TEST(QmlHarness, EveryEngineWarningFailsTheTest)
{
    const struct
    {
        const char *qml;
        const char *failure;
    } rows[] = {
        {"import QtQuick\nItem { width: missingName }", "ReferenceError: missingName is not defined"},
        {"import QtQuick\nItem { Component.onCompleted: undefined.call() }", "TypeError"},
        {"import QtQuick\nItem { width: height + 1; height: width + 1 }", "Binding loop"},
        {"import QtQuick\nItem { NoSuchType {} }", "NoSuchType is not a type"},
        {"import QtQuick\nImage { source: \"qrc:/nothing/here.png\" }", "Cannot open"},
    };
    for (const auto &row : rows) {
        const QStringList failures = failuresOf(row.qml);
        // Exactly one failure per row, so a fault reported twice, or one that drags in other
        // warnings, also fails.
        EXPECT_EQ(failures.size(), 1) << row.qml << "\n" << failures.join('\n').toStdString();
        EXPECT_TRUE(failures.join('\n').contains(QLatin1String(row.failure)))
            << row.qml << "\n" << failures.join('\n').toStdString();
    }
    // The control row: plain valid QML must yield no failure. This shows that the rows above fail
    // because of their own fault and not because of the harness.
    EXPECT_TRUE(failuresOf("import QtQuick\nItem { width: 10 }").isEmpty());
}

TEST(QmlHarness, ConsoleLinesAreNotWarnings)
{
    QmlHarness harness;
    harness.load("import QtQuick\nItem { Component.onCompleted: { console.log('a'); console.warn('b') } }");
    // Neither console.log nor console.warn may leave a warning behind for takeWarnings to return.
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

TEST(QmlHarness, FindsItemsAndDeliversClicks)
{
    QmlHarness harness;
    harness.load(R"(
        import QtQuick
        Item {
            property int clicks: 0
            MouseArea { objectName: "area"; x: 10; y: 10; width: 50; height: 50; onClicked: parent.clicks++ }
        })");
    QQuickItem *area = harness.item(QStringLiteral("area"));
    ASSERT_NE(area, nullptr);
    // A click with no point must land inside the area, as the count reaching 1 shows.
    harness.click(area);
    EXPECT_EQ(harness.rootItem()->property("clicks").toInt(), 1);
    // Outside the area nothing is hit.
    harness.click(area, QPointF(70, 70));
    EXPECT_EQ(harness.rootItem()->property("clicks").toInt(), 1);
}
