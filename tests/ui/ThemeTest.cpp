/*
 * Checks the QML theme's light and dark colour tables, how tokens follow the global view model's
 * theme mode, which font family texts resolve to, and that a mode switch recolours live items and
 * dialog overlays. Tests load QML through QmlHarness and read the Color, VXTheme and DesignTokens
 * singletons, reaching nested tokens by dotted paths with tokenOf. Where a test uses the
 * GlobalViewModel, it is exposed as the context property cppGlobalViewModel before any singleton
 * or document is loaded. Writing its themeModeId is what switches the mode, and without the view
 * model the theme stays light.
 */
#include "UiTestSupport.h"

#include "app/code/AppMain.h"
#include "app/code/view_model/global/GlobalViewModel.h"

#include "support/QmlHarness.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>

using tavro::test::colour;
using tavro::test::plain;
using tavro::test::QmlHarness;
using tavro::test::tokenOf;

namespace {

// Builds a document that imports QtQuick and Theme and instantiates the given type, e.g.
// "ColorLight {}", and returns its values property as a plain map; a failed load yields an empty
// map, so the size checks fail instead of dereferencing null.
QVariantMap tableOf(QmlHarness &harness, const char *type)
{
    QObject *root = harness.load(QByteArray("import QtQuick\nimport Theme\n") + type + " {}");
    return root ? plain(root->property("values")).toMap() : QVariantMap();
}

} // namespace

TEST(Theme, DarkTableOverridesPartOfTheBaseTable)
{
    QmlHarness harness;
    const QVariantMap light = tableOf(harness, "ColorLight");
    QmlHarness darkHarness;
    const QVariantMap dark = tableOf(darkHarness, "ColorDark");

    // The designed tokens and nine added for readability (placeholder
    // text, the download bar's track, the brand colour for text and as the
    // ground of white labels, the danger colour for messages and as the
    // ground of white labels, the backing of labels on pictures, tooltip
    // text, and labels on the AI gradient fill).
    EXPECT_EQ(light.size(), 101);
    // The dark table holds 85 of the light table's 101 keys, so the other 16 tokens keep their
    // light value in dark mode.
    EXPECT_EQ(dark.size(), 85);
    for (auto it = dark.cbegin(); it != dark.cend(); ++it) {
        EXPECT_TRUE(light.contains(it.key())) << it.key().toStdString();
        // Every dark entry must override something: a key with the same value in both tables would
        // be redundant, and the message names it.
        EXPECT_NE(light.value(it.key()), it.value()) << it.key().toStdString() << " is the same in both tables";
    }
}

// Every token in both themes through the real global view model's mode.
TEST(Theme, TokensFollowTheThemeMode)
{
    GlobalViewModel viewModel;
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &viewModel);
    QObject *color = harness.singleton("Theme", "Color");
    QObject *theme = harness.singleton("Theme", "VXTheme");
    ASSERT_NE(color, nullptr);
    ASSERT_NE(theme, nullptr);

    // Each row is a token path and its expected value in light and dark mode; rows whose two
    // values match check tokens that dark mode leaves alone.
    const struct
    {
        const char *token;
        QVariant light;
        QVariant dark;
    } rows[] = {
        // Only the light table has it.
        {"brand.nor", colour("#009CFC"), colour("#009CFC")},
        {"brand.light", colour("#EBF7FF"), colour("#1A232B")},
        // The fill scale is inverted.
        {"neutral.fill.c1", colour("#222326"), colour("#FFFFFF")},
        {"neutral.fill.c10", colour("#FFFFFF"), colour("#1D1E20")},
        {"neutral.fill.c13", QColor(Qt::transparent), QColor(Qt::transparent)},
        {"neutral.text.c8", colour("#FFFFFF"), colour("#222326")},
        {"neutral.border.c6", colour("#AEB5C2"), colour("#494B51")},
        {"functional.danger.c2", colour("#FF3333"), colour("#F23030")},
        {"functional.warning.c6", colour("#FFF1E9"), colour("#362B27")},
        {"ext.dialogOverlay", colour("#66222326"), colour("#99000000")},
        {"ext.zoomBtnBg", colour("#FFFFFF"), colour("#FFFFFF")},
        {"ext.windowBg", colour("#F7F8FA"), colour("#121212")},
        {"ext.joystickShadowColor", colour("#2b333b26"), colour("#26000000")},
        // Numeric tokens are numbers.
        {"ext.zoomHandleRingWidth", 1, 2},
        {"ext.popupPanelBorderWidth", 0, 1},
        {"ext.miniLivePopupShadowRadius", 10, 30},
        {"ext.sceneCardGradientAlpha", 0.27, 0.065},
        // Outside the tables.
        {"white.fill_c1", colour("#797979"), colour("#797979")},
        {"shadowColorM", colour("#2b333b26"), colour("#2b333b26")},
    };
    // Writes the mode into the view model, checks that Color.mode mirrors it, then reads every
    // row's token through the Color singleton and compares it according to the expected value's
    // type.
    const auto expectMode = [&](int mode, bool dark) {
        viewModel.setProperty("themeModeId", mode);
        EXPECT_EQ(color->property("mode").toInt(), mode);
        for (const auto &row : rows) {
            const QVariant expected = dark ? row.dark : row.light;
            const QVariant actual = tokenOf(color, QString::fromLatin1(row.token));
            // A literal such as 0.27 is held as Double and compared with a tolerance, one such as
            // 1 as Int and compared as variants; every other row is a colour.
            if (expected.userType() == QMetaType::Double)
                EXPECT_DOUBLE_EQ(actual.toDouble(), expected.toDouble()) << row.token << " in mode " << mode;
            else if (expected.userType() == QMetaType::Int)
                EXPECT_EQ(actual, expected) << row.token << " in mode " << mode;
            else
                EXPECT_EQ(actual.value<QColor>(), expected.value<QColor>()) << row.token << " in mode " << mode;
        }
        // VXTheme's layout background tracks ext.windowBg (#121212 dark, #F7F8FA light), while its
        // black button background is the same in both modes.
        EXPECT_EQ(tokenOf(theme, QStringLiteral("layoutBgColor")).value<QColor>(),
                  colour(dark ? "#121212" : "#F7F8FA"));
        EXPECT_EQ(tokenOf(theme, QStringLiteral("blackBtnBgColor")).value<QColor>(), colour("#222326"));
    };
    expectMode(0, false);
    expectMode(1, true);
    // Any mode but 1 is light.
    expectMode(2, false);
    expectMode(-1, false);

    // The gradient stops come back as a JS array, so plain turns them into a list: six stops, the
    // last of which carries its colour as a string.
    const QVariantList stops = plain(tokenOf(color, QStringLiteral("neutral.fill.c11GradientStops"))).toList();
    ASSERT_EQ(stops.size(), 6);
    EXPECT_EQ(stops.last().toMap().value(QStringLiteral("color")).toString(), QStringLiteral("#01F2FF"));
}

TEST(Theme, WithoutTheGlobalViewModelTheThemeIsLight)
{
    QmlHarness harness;
    QObject *color = harness.singleton("Theme", "Color");
    ASSERT_NE(color, nullptr);
    // With no view model in the context, the mode reads 0 and tokens take light values, e.g.
    // neutral.fill.c1 is #222326 as in mode 0 above.
    EXPECT_EQ(color->property("mode").toInt(), 0);
    EXPECT_EQ(tokenOf(color, QStringLiteral("neutral.fill.c1")).value<QColor>(), colour("#222326"));
    QObject *tokens = harness.singleton("Theme", "DesignTokens");
    ASSERT_NE(tokens, nullptr);
    EXPECT_EQ(tokens->property("zXL").toInt(), 4);
}

// Every text is set in the first of the design's families that the system
// has, whether it names the family through the design tokens or names none
// and takes the application's font: a text item reads a list of families as
// the name of one family, which does not exist, and falls back to the
// system's default.
TEST(Theme, TextsAreSetInTheFirstOfTheDesignsFamiliesThatTheSystemHas)
{
    const QFont applicationFont = QGuiApplication::font();
    // Restores the application font on every exit, including a failed ASSERT, so a change made
    // here does not leak into later tests.
    const auto restoreFont = qScopeGuard([&] { QGuiApplication::setFont(applicationFont); });
    QmlHarness harness;
    QObject *tokens = harness.singleton("Theme", "DesignTokens");
    ASSERT_NE(tokens, nullptr);
    const QStringList families = plain(tokens->property("fontFamilies")).toStringList();
    // The order is checked because the resolved family is the first one installed, so reordering
    // the list changes what texts show.
    EXPECT_EQ(families.join(QLatin1Char(',')),
              QStringLiteral("apple-system,BlinkMacSystemFont,Segoe UI,Roboto,Helvetica Neue,Microsoft YaHei UI,"
                             "Microsoft YaHei,PingFang SC,sans-serif,Apple Color Emoji,Segoe UI Emoji"));
    const QStringList installed = QFontDatabase::families();
    // Finds the first family, in design order, that the font database reports; both texts must
    // resolve to it.
    const auto first = std::find_if(families.cbegin(), families.cend(),
                                    [&](const QString &family) { return installed.contains(family); });
    ASSERT_NE(first, families.cend()) << "none of the design's families is installed (the set-up installs Roboto)";

    useDesignFontFamily(harness.engine());
    // fontInfo.family is the family actually used after fallback, not the one requested, so it
    // shows whether VXText and a plain Text, which names no family, land on the same font.
    QObject *root = harness.load(R"(
        import QtQuick
        import VXBasicComponents
        Column {
            readonly property string styledFamily: styled.fontInfo.family
            readonly property string plainFamily: plainText.fontInfo.family
            VXText { id: styled; text: "Connect the device" }
            Text { id: plainText; text: "Connect the device" }
        })");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->property("styledFamily").toString(), *first);
    EXPECT_EQ(root->property("plainFamily").toString(), *first);
}

// A bound colour and the overlays of open dialogs, old and new, follow every
// switch of the theme.
TEST(Theme, SwitchRecoloursBoundItemsAndOpenDialogOverlays)
{
    GlobalViewModel viewModel;
    // The view model is dark before the harness exists, so the first dialog overlay is created in
    // dark mode.
    viewModel.setProperty("themeModeId", 1);
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &viewModel);
    // The swatch binds to a token, the hidden layer becomes the dialog manager's container, and
    // the two rectangles are the contents pushed as dialogs.
    harness.load(R"(
        import QtQuick
        import Theme
        import Singleton
        Item {
            Rectangle { objectName: "swatch"; width: 10; height: 10; color: Color.neutral.fill.c1 }
            Item { id: layer; objectName: "layer"; anchors.fill: parent; visible: false }
            Rectangle { objectName: "first"; width: 100; height: 80 }
            Rectangle { objectName: "second"; width: 100; height: 80 }
            Component.onCompleted: VXDialogManager.container = layer
        })");
    QObject *manager = harness.singleton("Singleton", "VXDialogManager");
    ASSERT_NE(manager, nullptr);
    QQuickItem *layer = harness.item(QStringLiteral("layer"));
    // Collects the colour of each unnamed child of the layer, skipping named children such as
    // pushed content, so only the overlays are counted.
    const auto overlayColours = [&] {
        QList<QColor> colours;
        for (QQuickItem *child : layer->childItems()) {
            if (child->objectName().isEmpty())
                colours.append(child->property("color").value<QColor>());
        }
        return colours;
    };
    // These are the ext.dialogOverlay values from the dark and light rows of
    // TokensFollowTheThemeMode.
    const QColor darkOverlay = colour("#99000000");
    const QColor lightOverlay = colour("#66222326");

    harness.call(manager, "push", {QVariant::fromValue(harness.find(QStringLiteral("first")))});
    EXPECT_EQ(overlayColours(), QList<QColor>({darkOverlay}));

    // Switching to light recolours the bound swatch to the light neutral.fill.c1.
    viewModel.setProperty("themeModeId", 0);
    EXPECT_EQ(harness.property(QStringLiteral("swatch"), "color").value<QColor>(), colour("#222326"));
    harness.call(manager, "push", {QVariant::fromValue(harness.find(QStringLiteral("second")))});
    // The second push gives two overlays, and the older one, made in dark mode, has turned light
    // too.
    EXPECT_EQ(overlayColours(), QList<QColor>({lightOverlay, lightOverlay}));

    viewModel.setProperty("themeModeId", 1);
    // Back in dark mode, the swatch takes #FFFFFF, the dark neutral.fill.c1, and both overlays
    // return to the dark colour.
    EXPECT_EQ(harness.property(QStringLiteral("swatch"), "color").value<QColor>(), colour("#FFFFFF"));
    EXPECT_EQ(overlayColours(), QList<QColor>({darkOverlay, darkOverlay}));
}
