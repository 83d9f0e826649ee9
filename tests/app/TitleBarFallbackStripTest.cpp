/*
 * Tests TitleBarFallbackStrip, which lays out a row of icon buttons in physical pixels, renders
 * them into an image and hit-tests points against them. setGeometry takes a rectangle and a scale,
 * and the expectations here derive from 16-pixel icons in 28-pixel cells with 12-pixel gaps, all
 * multiplied by the scale. setButtons loads icon paths, maps qrc: URLs to resource paths, warns
 * about icons it cannot load, and tints them unless the colour is transparent. The mouse handlers
 * track hover, repainting only when it changes, and emit a logged click only when press and
 * release land on the same button.
 */
#include "app/code/FrameworkWidget/TitleBarFallbackStrip.h"

#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using tavro::test::LogCapture;

// A 16-pixel red square icon with a transparent border.
QString writeIcon(const QTemporaryDir &dir, const QString &name)
{
    // ARGB keeps the transparency when saved as PNG. Rows and columns 2 to 13 are red, which
    // leaves a 2-pixel transparent border.
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x)
            icon.setPixelColor(x, y, Qt::red);
    const QString path = dir.filePath(name);
    icon.save(path, "PNG");
    return path;
}

TitleBarFallbackStrip &threeButtons(TitleBarFallbackStrip &strip)
{
    // The names are not real files; they only fix the button count. A transparent colour means no
    // tint.
    strip.setButtons({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, Qt::transparent);
    // At scale 1.5, the 162 × 45 rectangle fits three 42-pixel cells with 18-pixel gaps: 3 × 42 +
    // 2 × 18 = 162.
    strip.setGeometry(QRect(0, 0, 162, 45), 1.5);
    return strip;
}

TEST(TitleBarFallbackStripTest, LaysOutAndHitTestsButtonsInPhysicalPixels)
{
    TitleBarFallbackStrip strip;
    threeButtons(strip);
    // 16 × 1.5 = 24.
    EXPECT_EQ(strip.iconSize(), 24);
    const double xs[] = {0, 60, 120};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Each cell is 28 × 1.5 = 42 wide, and cells start every (28 + 12) × 1.5 = 60 pixels. They
        // are centred vertically: (45 − 42) / 2 = 1.5.
        EXPECT_EQ(strip.buttonCell(i), QRectF(xs[i], 1.5, 42, 42));
    }
    struct Hit
    {
        QPointF point;
        int index;
    };
    // Cell edges are inclusive: (0, 1.5) and (42, 43.5) hit button 0, and x 162 = 120 + 42 hits
    // button 2. x 42.5 and 59.9 fall in the gap, as do y 1.4 above the cells and y 43.6 below
    // them.
    const Hit hits[] = {
        {{0, 1.5}, 0},    {{42, 43.5}, 0},  {{42.5, 20}, -1}, {{59.9, 20}, -1}, {{60, 20}, 1},
        {{162, 20}, 2},   {{162.1, 20}, -1}, {{130, 1.4}, -1}, {{130, 43.5}, 2}, {{130, 43.6}, -1},
    };
    for (const Hit &hit : hits) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(hit.point.x()).arg(hit.point.y()).toStdString());
        EXPECT_EQ(strip.buttonAt(hit.point), hit.index);
    }
}

TEST(TitleBarFallbackStripTest, ANonPositiveScaleCountsAsOne)
{
    TitleBarFallbackStrip strip;
    // Zero and negative scales are replaced by 1.0, while a positive scale is kept as given.
    for (double scale : {0.0, -2.0}) {
        strip.setGeometry(QRect(0, 0, 100, 30), scale);
        EXPECT_EQ(strip.scale(), 1.0);
    }
    strip.setGeometry(QRect(0, 0, 100, 30), 2.0);
    EXPECT_EQ(strip.scale(), 2.0);
}

TEST(TitleBarFallbackStripTest, AClickNeedsPressAndReleaseOnTheSameButton)
{
    TitleBarFallbackStrip strip;
    threeButtons(strip);
    QSignalSpy clicked(&strip, &TitleBarFallbackStrip::sigClicked);
    const QPointF first(20, 20), second(80, 20), outside(50, 20);

    // x 20 lies in button 0 and x 80 in button 1 (60 to 102), so this press and release do not
    // match.
    strip.handleLeftButtonDown(first);
    strip.handleLeftButtonUp(second);
    strip.handleLeftButtonDown(first);
    // x 50 lies in the gap between cell 0 (0 to 42) and cell 1 (60 to 102).
    strip.handleLeftButtonUp(outside);
    // Both releases reset the press: this release has none to match.
    strip.handleLeftButtonUp(first);
    EXPECT_EQ(clicked.count(), 0);

    // Capture starts here, so only the matching click's line is counted.
    LogCapture log;
    strip.handleLeftButtonDown(second);
    strip.handleLeftButtonUp(second);
    ASSERT_EQ(clicked.count(), 1);
    // The signal carries the button index, which is 1 for x 80.
    EXPECT_EQ(clicked[0][0].toInt(), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[TitleBarFallbackStrip] button clicked: 1")), 1);
}

TEST(TitleBarFallbackStripTest, TintsIconsUnlessTheColourIsTransparentAndWarnsForMissingOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString icon = writeIcon(dir, QStringLiteral("icon.png"));
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    TitleBarFallbackStrip strip;
    strip.setGeometry(QRect(0, 0, 162, 45), 1.5);

    LogCapture log;
    // The missing file sits in the middle position, and the transparent colour leaves both loaded
    // icons red.
    strip.setButtons({icon, missing, icon}, Qt::transparent);
    // Cells 0 and 2 hold the loaded icon.
    const QPoint centre0 = strip.buttonCell(0).center().toPoint();
    const QPoint centre2 = strip.buttonCell(2).center().toPoint();
    // The image has the strip's physical size.
    QImage own = strip.render();
    EXPECT_EQ(own.size(), QSize(162, 45));
    EXPECT_EQ(own.pixelColor(centre0), QColor(Qt::red));
    EXPECT_EQ(own.pixelColor(centre2), QColor(Qt::red));
    // The transparent border of the icon and the space between cells.
    EXPECT_EQ(own.pixelColor(centre0 + QPoint(11, 0)).alpha(), 0);
    // (50, 22) lies in the gap between cells 0 and 1.
    EXPECT_EQ(own.pixelColor(QPoint(50, 22)).alpha(), 0);
    EXPECT_GE(log.count(QtWarningMsg, QStringLiteral("[TitleBarFallbackStrip] icon load failed:")), 1);
    // The warning names the path that failed to load.
    EXPECT_TRUE(log.matching(QtWarningMsg, QStringLiteral("icon load failed:")).first().contains(missing));

    // An opaque colour turns the icon's opaque pixels blue and leaves its transparent border
    // transparent.
    strip.setButtons({icon, icon, icon}, QColor(0, 0, 255));
    const QImage tinted = strip.render();
    EXPECT_EQ(tinted.pixelColor(centre0), QColor(Qt::blue));
    EXPECT_EQ(tinted.pixelColor(centre0 + QPoint(11, 0)).alpha(), 0);
}

TEST(TitleBarFallbackStripTest, QrcUrlsBecomeResourcePaths)
{
    LogCapture log;
    TitleBarFallbackStrip strip;
    strip.setGeometry(QRect(0, 0, 60, 30), 1.0);
    strip.setButtons({QStringLiteral("qrc:/no/such/icon.svg")}, Qt::transparent);
    strip.render();
    // "qrc:/no/such/icon.svg" becomes ":/no/such/icon.svg", which the warning quotes.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("icon load failed: \":/no/such/icon.svg\"")), 1);
}

TEST(TitleBarFallbackStripTest, HoverRepaintsOnEnteringAndLeavingAButton)
{
    TitleBarFallbackStrip strip;
    threeButtons(strip);
    // Showing creates the native window, which must be flagged not to accept focus.
    strip.show();
    ASSERT_NE(strip.window(), nullptr);
    EXPECT_TRUE(strip.window()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // Lets the first paint happen, so the baseline excludes it.
    QCoreApplication::processEvents();
    const int before = strip.repaintCount();

    // The first move enters button 0 and repaints. The second stays on the same button and does
    // not repaint.
    strip.handleMouseMove({10, 10});
    strip.handleMouseMove({20, 20});
    EXPECT_EQ(strip.hoverIndex(), 0);
    EXPECT_EQ(strip.repaintCount(), before + 1);
    strip.handleMouseLeave();
    EXPECT_EQ(strip.hoverIndex(), -1);
    EXPECT_EQ(strip.repaintCount(), before + 2);
    // Leaving when nothing is hovered does not repaint.
    strip.handleMouseLeave();
    EXPECT_EQ(strip.repaintCount(), before + 2);

    // The hovered cell gets the grey background.
    strip.handleMouseMove({20, 20});
    // (3, 22) is inside cell 0 but left of the icon, which spans 9 to 33, so it shows only the
    // hover background.
    EXPECT_EQ(strip.render().pixelColor(QPoint(3, 22)).alpha(), 38);
}

} // namespace
