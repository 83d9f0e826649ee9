// Readability of the theme: text colours against the surfaces they are drawn
// on reach 4.5:1, large text and controls 3:1 (the WCAG ratios), in the
// light and the dark theme, so that a change of a token or of a page's
// picture that makes a page hard to read fails here.

#include "DrawnContrast.h"
#include "UiTestSupport.h"

#include "app/code/view_model/global/GlobalViewModel.h"

#include "support/QmlHarness.h"

#include <QImage>
#include <QImageReader>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using tavro::test::plain;
using tavro::test::QmlHarness;
using tavro::test::tokenOf;

namespace {

constexpr double kText = tavro::test::kNormalTextContrast;
constexpr double kLarge = tavro::test::kLargeTextContrast; // large text and controls

using tavro::test::over;
constexpr auto ratio = tavro::test::contrastRatio;

// Every `step`-th pixel of a picture, opaque.
std::vector<QColor> samples(const QString &path, int step)
{
    const QImage picture(path);
    std::vector<QColor> colours;
    for (int y = 0; y < picture.height(); y += step) {
        for (int x = 0; x < picture.width(); x += step)
            colours.push_back(over(picture.pixelColor(x, y), 1.0, Qt::white));
    }
    return colours;
}

class Contrast : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        viewModel.setProperty("themeModeId", GetParam());
        harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &viewModel);
        palette = harness.singleton("Theme", "Color");
        ASSERT_NE(palette, nullptr);
        ASSERT_EQ(palette->property("mode").toInt(), GetParam());
    }

    bool dark() const { return GetParam() == 1; }

    QColor token(const char *name) const
    {
        const QColor c = tokenOf(palette, QString::fromLatin1(name)).value<QColor>();
        EXPECT_TRUE(c.isValid()) << name;
        return c;
    }

    // A picture of the theme: its dark twin in the dark theme.
    QString themed(const QString &base) const
    {
        return QStringLiteral(":/res2/data/image/") + base + (dark() ? QStringLiteral("_dark.png") : QStringLiteral(".png"));
    }

    // The script assistant's page: its panel, the page colour at half
    // opacity, over the background picture; one colour per sampled pixel.
    std::vector<QColor> assistantPage() const
    {
        std::vector<QColor> page;
        for (const QColor &pixel : samples(themed(QStringLiteral("background/bg_inspiration_scene")), 16))
            page.push_back(over(token("neutral.fill.c10"), 0.5, pixel));
        return page;
    }

    GlobalViewModel viewModel;
    QmlHarness harness;
    QObject *palette = nullptr;
};

// Text and control tokens on the theme's surfaces.
TEST_P(Contrast, TokensOnTheSurfacesTheyAreDrawnOn)
{
    const struct
    {
        const char *what;
        const char *foreground;
        std::vector<const char *> backgrounds;
        double least;
    } pairs[] = {
        {"body text", "neutral.text.c1",
         {"neutral.fill.c10", "neutral.fill.c9", "ext.windowBg", "ext.popupPanelBg", "ext.toastBg"}, kText},
        {"body text", "neutral.text.c2",
         {"neutral.fill.c10", "neutral.fill.c9", "ext.windowBg", "ext.popupPanelBg", "ext.toastBg"}, kText},
        {"secondary text", "neutral.text.c3", {"neutral.fill.c10", "neutral.fill.c9", "ext.windowBg"}, kText},
        {"input placeholders", "ext.inputPlaceholder", {"neutral.fill.c10", "neutral.fill.c9"}, kText},
        {"download bar track", "ext.progressTrack", {"neutral.fill.c10"}, kLarge},
        {"download bar on its track", "neutral.fill.c1", {"ext.progressTrack"}, kLarge},
        {"text on the black button", "neutral.text.c8", {"neutral.fill.c1"}, kText},
        {"helper text", "neutral.text.c4", {"neutral.fill.c10", "neutral.fill.c9"}, kText},
        {"brand text and links", "brand.text",
         {"neutral.fill.c10", "neutral.fill.c9", "ext.popupPanelBg", "ext.toastBg", "ext.windowBg"}, kText},
        // neutral.fill.c11 is white in both themes, as the labels are.
        {"white labels on brand fills", "neutral.fill.c11", {"brand.fill"}, kText},
        {"white labels on danger fills", "neutral.fill.c11", {"functional.danger.fill"}, kText},
        // Also on the light danger fills of a live target that streams.
        {"messages in the danger colour", "functional.danger.text",
         {"neutral.fill.c10", "neutral.fill.c9", "ext.windowBg", "ext.popupPanelBg", "ext.toastBg",
          "functional.danger.c7", "functional.danger.c8"},
         kText},
        {"tooltips", "ext.tooltipText", {"ext.tooltipBg"}, kText},
        // A selected segment against the others.
        {"selected segment", "brand.fill", {"neutral.fill.c9"}, kLarge},
        // The profile menu's selected entry against the other entries.
        {"selected menu entry", "neutral.text.c1", {"neutral.text.c4"}, kLarge},
    };
    for (const auto &pair : pairs) {
        for (const char *background : pair.backgrounds) {
            const double r = ratio(token(pair.foreground), token(background));
            EXPECT_GE(r, pair.least) << pair.what << ": " << pair.foreground << " on " << background;
        }
    }
}

// Labels on picture tiles (the colour-grading filters) on their backing,
// over the brightest and the darkest picture.
TEST_P(Contrast, PictureLabelsReadOnTheirBackingOverAnyPicture)
{
    for (const QColor &picture : {QColor(Qt::white), QColor(Qt::black)}) {
        const QColor backing = over(token("ext.pictureLabelBg"), 1.0, picture);
        EXPECT_GE(ratio(token("neutral.text.c7"), backing), kText) << qPrintable(picture.name());
    }
}

// The script assistant's texts on its translucent page: the title and the
// selected tab's label, labels, and the result's subtitle.
TEST_P(Contrast, AssistantTextsOnTheTranslucentPage)
{
    const std::vector<QColor> page = assistantPage();
    ASSERT_FALSE(page.empty());
    for (const char *text : {"neutral.text.c1", "neutral.text.c2", "neutral.text.c3"}) {
        double least = 100;
        for (const QColor &surface : page)
            least = std::min(least, ratio(token(text), surface));
        EXPECT_GE(least, kText) << text;
    }
}

// Gradient text (the selected chips' labels, the "Beta" badge, the
// hovered gradient entry of a menu) and the selected result tab's label on
// the assistant's page: every colour of the gradient for text, over a 10 %
// fill of itself (the chips' and the badge's tint).
TEST_P(Contrast, GradientTextAndTheSelectedTabOnTheAssistantPage)
{
    const std::vector<QColor> page = assistantPage();
    ASSERT_FALSE(page.empty());
    const auto least = [&](const QColor &text, double tint) {
        double r = 100;
        for (const QColor &surface : page)
            r = std::min(r, ratio(text, over(text, tint, surface)));
        return r;
    };

    const QVariantList stops = plain(tokenOf(palette, QStringLiteral("neutral.fill.c11GradientTextStops"))).toList();
    ASSERT_EQ(stops.size(), 6);
    double gradient = 100;
    for (int part = 0; part + 1 < stops.size(); ++part) {
        const QColor from = stops.at(part).toMap().value("color").value<QColor>();
        const QColor to = stops.at(part + 1).toMap().value("color").value<QColor>();
        for (double t = 0; t <= 1.0; t += 0.25)
            gradient = std::min(gradient, least(over(to, t, from), 0.1));
    }
    EXPECT_GE(gradient, kText) << "gradient text";

    EXPECT_GE(least(token("brand.text"), 0.0), kText) << "selected result tab";
}

// The waiting page's animation has a transparent ground, so that no square
// of another colour shows around it on either page.
TEST_P(Contrast, TheWaitingAnimationHasNoGroundOfItsOwn)
{
    QImageReader reader(themed(QStringLiteral("picture/creativity/inspiration/script_gen_loading_sparkle"))
                            .replace(QStringLiteral(".png"), QStringLiteral(".gif")));
    int frames = 0;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read(), ++frames) {
        for (const QPoint corner : {QPoint(0, 0), QPoint(frame.width() - 1, frame.height() - 1)})
            EXPECT_EQ(frame.pixelColor(corner).alpha(), 0) << "frame " << frames;
    }
    EXPECT_GT(frames, 1);
}

// Texts grabbed as the window draws them, in the theme under test, each
// against the ground it is drawn on: the helper style on the panel and on
// the page fill, and a link.
TEST_P(Contrast, TextsAsDrawnOnTheirGround)
{
    QObject *root = harness.load(R"(
        import QtQuick
        import Theme
        import VXBasicComponents
        Column {
            Rectangle {
                width: 400; height: 40; color: Color.neutral.fill.c10
                VXText { objectName: "helper_on_panel"; x: 8; y: 8; inputStyleType: "Helper"; text: "Helper text on the panel" }
            }
            Rectangle {
                width: 400; height: 40; color: Color.neutral.fill.c9
                VXText { objectName: "helper_on_fill"; x: 8; y: 8; inputStyleType: "Helper"; text: "Helper text on the fill" }
            }
            Rectangle {
                width: 400; height: 48; color: Color.neutral.fill.c10
                VXButton { objectName: "link"; x: 8; y: 4; inputType: "link"; inputText: "A link to follow" }
            }
        })",
                                 QSize(400, 140));
    ASSERT_NE(root, nullptr);
    harness.settle();
    QStringList seen;
    for (const tavro::test::DrawnText &text :
         tavro::test::measureDrawnTexts(harness.window(), [this] { harness.settle(); })) {
        for (const QQuickItem *owner = text.item; owner; owner = owner->parentItem()) {
            const QString name = owner->objectName();
            if (name == QLatin1String("helper_on_panel") || name == QLatin1String("helper_on_fill")
                || name == QLatin1String("link")) {
                seen << name;
                EXPECT_TRUE(text.drawn) << qPrintable(name);
                EXPECT_GE(text.ratio, kText) << qPrintable(name) << ": " << qPrintable(text.text.name()) << " on "
                                             << qPrintable(text.ground.name());
                break;
            }
        }
    }
    seen.sort();
    EXPECT_EQ(seen, QStringList({"helper_on_fill", "helper_on_panel", "link"}));
}

INSTANTIATE_TEST_SUITE_P(Themes, Contrast, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == 1 ? std::string("Dark") : std::string("Light");
                         });

} // namespace
