/*
 * Tests the basic QML components one by one in a QmlHarness: the text styles and tooltip of
 * VXText, when VXIcon shows, takes clicks and mipmaps, and the colours, loading state and icon
 * order of VXButton. It also covers how VXSwitch only requests a state, which picture VXCheckBox
 * picks and how VXProgress sizes its bar. Most tests load a small QML page, change properties from
 * C++ and read the results back by object name. Colours are compared through argb so that their
 * alpha counts too, and each table row is a case named in the failure message.
 */
#include "UiTestSupport.h"

#include "app/code/view_model/global/GlobalViewModel.h"

#include "support/QmlHarness.h"

#include <QFont>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tavro::test::argb;
using tavro::test::colour;
using tavro::test::plain;
using tavro::test::QmlHarness;

namespace {

// Reads a colour property of the named object, by default color, in the form the tests compare.
QString colourOf(QmlHarness &harness, const QString &name, const char *property = "color")
{
    return argb(harness.property(name, property).value<QColor>());
}

// Scales the alpha rather than setting it, so a colour that is already translucent stays
// proportionally fainter: opaque at 0.5 gives alpha 0.5, and alpha 0.8 gives 0.4.
QColor dimmed(QColor c, double opacity = 0.5)
{
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

} // namespace

TEST(VXText, StylesSetSizeLineHeightWeightAndColour)
{
    QmlHarness harness;
    // Loads five VXText items that differ only in style, colour, size, enabled state and natural
    // line height.
    harness.load(R"(
        import QtQuick
        import VXBasicComponents
        Column {
            VXText { objectName: "helper"; text: "a"; inputStyleType: "Helper" }
            VXText { objectName: "unknown"; text: "a"; inputStyleType: "Nonsense" }
            VXText { objectName: "own"; text: "a"; inputStyleType: "Title1"; color: "#123456"; font.pixelSize: 40 }
            VXText { objectName: "disabled"; text: "a"; enabled: false }
            VXText { objectName: "natural"; text: "a"; inputNaturalLineHeight: true }
        })");
    // Each row names a VXText from the page and its expected pixel size, line height, weight and
    // colour. The own row shows that an explicit colour and pixel size beat the style while the
    // style's line height and weight still hold, and the natural row expects a line height of 1.0
    // instead of the default 22.
    const struct
    {
        const char *name;
        int size;
        double lineHeight;
        int weight;
        QColor colour;
    } rows[] = {
        {"helper", 12, 20, QFont::Normal, colour("#727272")},
        // An unknown style looks like "Body" with a line height of 24.
        {"unknown", 14, 24, QFont::Normal, colour("#333333")},
        {"own", 40, 32, QFont::Medium, colour("#123456")},
        {"disabled", 14, 22, QFont::Normal, dimmed(colour("#333333"))},
        {"natural", 14, 1.0, QFont::Normal, colour("#333333")},
    };
    // Each mismatch prints the row's name, since the loop has no SCOPED_TRACE.
    for (const auto &row : rows) {
        const QString name = QString::fromLatin1(row.name);
        const QFont font = harness.property(name, "font").value<QFont>();
        EXPECT_EQ(font.pixelSize(), row.size) << row.name;
        EXPECT_EQ(font.weight(), row.weight) << row.name;
        EXPECT_DOUBLE_EQ(harness.property(name, "lineHeight").toDouble(), row.lineHeight) << row.name;
        EXPECT_EQ(colourOf(harness, name), argb(row.colour)) << row.name;
    }
}

// An elided text offers its whole text in a tooltip while hovered; the hover
// area lets every click reach what lies below.
TEST(VXText, ElidedTextShowsATooltipWhileHovered)
{
    QmlHarness harness;
    QObject *root = harness.load(R"(
        import QtQuick
        import VXBasicComponents
        Item {
            property int clicks: 0
            MouseArea { anchors.fill: parent; onClicked: clicks++ }
            Column {
                VXText {
                    objectName: "elided"
                    width: 60
                    text: "A text far too long for sixty pixels"
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
                VXText { objectName: "fits"; text: "Short"; elide: Text.ElideRight; wrapMode: Text.NoWrap }
            }
        })");
    const auto tooltipText = [&](const char *name) {
        QObject *tooltip = nullptr;
        for (QObject *object : harness.find(QString::fromLatin1(name))->findChildren<QObject *>()) {
            if (object->inherits("QQuickToolTip"))
                tooltip = object;
        }
        return tooltip ? tooltip->property("text").toString() : QStringLiteral("<none>");
    };

    // Hovering the elided text brings up the tooltip, yet the click must still reach the MouseArea
    // under it, counted on the root.
    harness.move(harness.item(QStringLiteral("elided")));
    EXPECT_EQ(tooltipText("elided"), QStringLiteral("A text far too long for sixty pixels"));
    harness.click(harness.item(QStringLiteral("elided")));
    EXPECT_EQ(root->property("clicks").toInt(), 1);
    harness.leave();
    EXPECT_EQ(tooltipText("elided"), QStringLiteral("<none>"));

    harness.move(harness.item(QStringLiteral("fits")));
    // A text that fits gets no tooltip even while hovered.
    EXPECT_EQ(tooltipText("fits"), QStringLiteral("<none>"));
}

TEST(VXIcon, UnresolvedSourcesHideTheIconAndItsClicks)
{
    QmlHarness harness;
    QObject *root = harness.load(R"(
        import QtQuick
        import VXBasicComponents
        import VXSingleton
        Item {
            property int below: 0
            property int onIcon: 0
            MouseArea { anchors.fill: parent; onClicked: below++ }
            VXIcon {
                id: icon
                objectName: "icon"
                x: 20; y: 20
                inputIconSize: 24
                Component.onCompleted: mouseItem.enabled = true
            }
            Connections {
                target: icon.mouseItem
                function onClicked() { onIcon++ }
            }
        })");
    QQuickItem *icon = harness.item(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    // Only a source that resolves to a real resource shows the icon; the empty source and the two
    // qrc forms that name no picture hide it.
    const struct
    {
        const char *source;
        bool shown;
    } rows[] = {
        {"", false},
        {"qrc", false},
        {"qrc:/qml/VXBasicComponents/qrc", false},
        {"qrc:res/data/image/icon/close/line.svg", true},
    };
    for (const auto &row : rows) {
        icon->setProperty("source", QUrl(QString::fromLatin1(row.source)));
        root->setProperty("below", 0);
        root->setProperty("onIcon", 0);
        // When the icon is hidden, the click falls through to the MouseArea below. When it is
        // shown, the icon's own mouseItem, enabled on load, takes the click and nothing reaches
        // below.
        harness.click(icon);
        EXPECT_EQ(icon->isVisible(), row.shown) << row.source;
        EXPECT_EQ(root->property("onIcon").toInt(), row.shown ? 1 : 0) << row.source;
        EXPECT_EQ(root->property("below").toInt(), row.shown ? 0 : 1) << row.source;
    }
    // A relative "qrc" resolves below the caller's folder: still hidden, and
    // nothing is loaded (a failed load would be a warning).
    harness.load(R"(
        import QtQuick
        import VXBasicComponents
        VXIcon { objectName: "relative"; source: "qrc" })");
    EXPECT_FALSE(harness.item(QStringLiteral("relative"))->isVisible());
}

// A picture has mipmap levels only when it is decoded larger than it is
// drawn: at its decoded size they would never be sampled, yet on a software
// renderer they cost the first frame; smaller, it needs them not to shimmer.
TEST(VXIcon, MipmapsOnlyAPictureDecodedLargerThanDrawn)
{
    QmlHarness harness;
    harness.load(R"(
        import QtQuick
        import VXBasicComponents
        VXIcon { objectName: "icon"; inputIconSize: 24; source: "qrc:res/data/image/icon/close/line.svg" })");
    QQuickItem *icon = harness.item(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    // The icon exposes its inner Image as the image property, whose sourceSize and mipmap are read
    // directly.
    QObject *image = icon->property("image").value<QObject *>();
    ASSERT_NE(image, nullptr);
    // Without an explicit size the picture decodes at the 24 px icon size, which needs no mipmaps.
    EXPECT_EQ(image->property("sourceSize").toSize(), QSize(24, 24));
    EXPECT_FALSE(image->property("mipmap").toBool());
    // Mipmaps turn on when either decoded side exceeds the drawn 24 px, as 24x48 shows; equal or
    // smaller sizes leave them off.
    const struct
    {
        QSize decoded;
        bool mipmap;
    } rows[] = {
        {QSize(48, 48), true},
        {QSize(24, 48), true},
        {QSize(24, 24), false},
        {QSize(16, 16), false},
    };
    for (const auto &row : rows) {
        icon->setProperty("sourceSize", row.decoded);
        EXPECT_EQ(image->property("sourceSize").toSize(), row.decoded);
        EXPECT_EQ(image->property("mipmap").toBool(), row.mipmap) << row.decoded.width() << "x" << row.decoded.height();
    }
}

// Colours of each type, enabled and disabled, in the light theme.
TEST(VXButton, TypesSetColoursAndOnlySomeDim)
{
    QmlHarness harness;
    QObject *root = harness.load(R"(
        import QtQuick
        import VXBasicComponents
        Item {
            property string type: "default"
            property bool active: true
            VXButton { objectName: "button"; inputType: type; inputText: "Go"; enabled: active }
        })");
    ASSERT_NE(root, nullptr);
    const QColor transparent(Qt::transparent);
    // Each type sets the background, the text colour and the border width. The dims flag says
    // whether disabling halves the text's alpha, which the disable type never does. An unknown
    // type falls back to a transparent background with white text.
    const struct
    {
        const char *type;
        QColor background;
        QColor text;
        int border;
        bool dims;
    } rows[] = {
        {"primary", colour("#0077C0"), colour("#FFFFFF"), 0, true},
        {"danger", colour("#D42424"), colour("#FFFFFF"), 0, true},
        {"default", transparent, colour("#333333"), 1, true},
        {"black", colour("#222326"), colour("#FFFFFF"), 1, true},
        {"disable", transparent, colour("#AAAAAA"), 0, false},
        {"text", transparent, colour("#333333"), 0, true},
        {"link", transparent, colour("#0075BD"), 0, true},
        {"dashed", transparent, colour("#333333"), 0, true},
        {"unknown", transparent, colour("#FFFFFF"), 0, true},
    };
    for (const auto &row : rows) {
        for (bool active : {true, false}) {
            // Both properties are set before reading, so every type is checked once enabled and
            // once disabled without reloading the page.
            root->setProperty("type", QString::fromLatin1(row.type));
            root->setProperty("active", active);
            // The background is reached through the button's backgourndItem property, and every
            // type keeps a radius of 8.
            QObject *background = harness.find(QStringLiteral("button"))->property("backgourndItem").value<QObject *>();
            ASSERT_NE(background, nullptr);
            EXPECT_EQ(argb(background->property("color").value<QColor>()), argb(row.background)) << row.type;
            EXPECT_EQ(background->property("radius").toDouble(), 8) << row.type;
            EXPECT_EQ(background->property("border").value<QObject *>()->property("width").toInt(), row.border)
                << row.type;
            // The expected text colour is the type's colour, except on a dimming type while
            // disabled, where its alpha is halved.
            const QColor text = active || !row.dims ? row.text : dimmed(row.text);
            EXPECT_EQ(colourOf(harness, QStringLiteral("button_text")), argb(text))
                << row.type << (active ? " enabled" : " disabled");
        }
    }

    // A "label" is never enabled, and keeps its colour.
    harness.load(R"(
        import QtQuick
        import VXBasicComponents
        VXButton { objectName: "label"; inputType: "label"; inputText: "Info" })");
    // A label stays disabled even though the page sets no enabled value, yet its text is not
    // dimmed.
    EXPECT_FALSE(harness.property(QStringLiteral("label"), "enabled").toBool());
    EXPECT_EQ(colourOf(harness, QStringLiteral("label_text")), argb(colour("#333333")));
}

TEST(VXButton, CallerColoursWinOverTheType)
{
    QmlHarness harness;
    harness.load(R"(
        import QtQuick
        import VXBasicComponents
        VXButton {
            objectName: "button"
            inputType: "primary"
            inputText: "Go"
            inputBgColor: "#101010"
            inputBgColorHovered: "#202020"
            inputTextColor: "#303030"
            inputBorderColor: "#404040"
            inputRadius: 0
        })");
    // Each caller colour replaces the primary type's own; leaving first makes sure the unhovered
    // colour is read.
    QObject *button = harness.find(QStringLiteral("button"));
    QObject *background = button->property("backgourndItem").value<QObject *>();
    harness.leave();
    EXPECT_EQ(background->property("color").value<QColor>(), colour("#101010"));
    // A radius of 0 takes the type's.
    EXPECT_EQ(background->property("radius").toDouble(), 8);
    EXPECT_EQ(background->property("border").value<QObject *>()->property("color").value<QColor>(),
              colour("#404040"));
    EXPECT_EQ(colourOf(harness, QStringLiteral("button_text")), argb(colour("#303030")));
    // Hovering the button switches the background to the hovered colour given by the caller.
    harness.move(harness.item(QStringLiteral("button")));
    EXPECT_EQ(background->property("color").value<QColor>(), colour("#202020"));
}

TEST(VXButton, LoadingDisablesAndShowsTheAnimationBeforeTheText)
{
    QmlHarness harness;
    harness.load(R"(
        import QtQuick
        import VXBasicComponents
        import VXSingleton
        VXButton {
            objectName: "button"
            property int clicks: 0
            width: 160; height: 40
            inputType: "primary"
            inputText: "Saving"
            inputIconSource: VXFwRes.image_icon_refresh_refresh_svg
            inputIsLoading: true
            onClicked: clicks++
        })");
    // While loading, the button is disabled, so the click is ignored, and the 16 px animation sits
    // wholly left of the text.
    QQuickItem *button = harness.item(QStringLiteral("button"));
    QQuickItem *loading = harness.item(QStringLiteral("button_loading"));
    QQuickItem *text = harness.item(QStringLiteral("button_text"));
    ASSERT_TRUE(button && loading && text);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(loading->width(), 16);
    EXPECT_LT(loading->mapToScene({}).x() + loading->width(), text->mapToScene({}).x());
    harness.click(button);
    EXPECT_EQ(button->property("clicks").toInt(), 0);

    // The icon moves after the text on the right.
    QQuickItem *icon = button->property("iconItem").value<QQuickItem *>();
    // By default the icon comes first, ahead of even the loading animation; set to the right, it
    // moves past the text.
    EXPECT_LT(icon->mapToScene({}).x(), loading->mapToScene({}).x());
    button->setProperty("inputIconPosition", QStringLiteral("right"));
    harness.settle();
    EXPECT_GT(icon->mapToScene({}).x(), text->mapToScene({}).x());

    // Ending the loading state re-enables the button, hides the animation and lets clicks through
    // to onClicked.
    button->setProperty("inputIsLoading", false);
    harness.settle();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(loading->isVisible());
    harness.click(button);
    EXPECT_EQ(button->property("clicks").toInt(), 1);
}

TEST(VXSwitch, ClicksRequestAStateWithoutChangingIt)
{
    QmlHarness harness;
    harness.load(R"(
        import QtQuick
        import VXBasicComponents
        Column {
            VXSwitch { objectName: "toggle" }
            VXSwitch { objectName: "seg"; type: "segmented" }
        })");
    QObject *toggle = harness.find(QStringLiteral("toggle"));
    // A click only emits toggled with the opposite of checked. The switch leaves checked for its
    // owner to write, so the knob stays at x 2.
    QSignalSpy toggled(toggle, SIGNAL(toggled(bool)));
    EXPECT_EQ(harness.item(QStringLiteral("toggle"))->size(), QSizeF(32, 16));
    harness.click(harness.item(QStringLiteral("toggle_toggle")));
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_EQ(harness.item(QStringLiteral("toggle_knob"))->x(), 2);
    // The owner writes the state back: the knob moves to the right.
    toggle->setProperty("checked", true);
    // With checked now true, the next click requests false.
    harness.click(harness.item(QStringLiteral("toggle_toggle")));
    EXPECT_FALSE(toggled.at(1).at(0).toBool());

    QObject *segmented = harness.find(QStringLiteral("seg"));
    QSignalSpy segmentToggled(segmented, SIGNAL(toggled(bool)));
    EXPECT_EQ(harness.item(QStringLiteral("seg"))->height(), 32);
    // The left segment requests unchecked and the right one checked, and clicking the side that
    // already matches checked emits nothing. In no row does the click itself change checked.
    const struct
    {
        bool checked;
        const char *segment;
        int emitted; // -1 nothing, else the requested state
    } rows[] = {
        {false, "seg_left", -1},
        {false, "seg_right", 1},
        {true, "seg_left", 0},
        {true, "seg_right", -1},
    };
    for (const auto &row : rows) {
        segmented->setProperty("checked", row.checked);
        // Clearing the spy for each row keeps every check to the click just made.
        segmentToggled.clear();
        harness.click(harness.item(QString::fromLatin1(row.segment)));
        if (row.emitted < 0) {
            EXPECT_TRUE(segmentToggled.isEmpty()) << row.segment << " checked " << row.checked;
        } else {
            ASSERT_EQ(segmentToggled.size(), 1) << row.segment;
            EXPECT_EQ(segmentToggled.at(0).at(0).toBool(), row.emitted == 1);
        }
        EXPECT_EQ(segmented->property("checked").toBool(), row.checked);
    }
}

TEST(VXCheckBox, PictureFollowsStateHoverEnabledAndTheme)
{
    GlobalViewModel viewModel;
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &viewModel);
    harness.load(R"(
        import QtQuick
        import VXBasicComponents
        Item {
            property int clicks: 0
            VXCheckBox { objectName: "box"; x: 10; y: 10; onClicked: clicks++ }
        })");
    QQuickItem *box = harness.item(QStringLiteral("box"));
    // Only the file name of the picture_ URL is compared, so the folder holding the pictures does
    // not matter.
    const auto picture = [&] {
        return box->property("picture_").toUrl().toString().section(QLatin1Char('/'), -1);
    };
    // Theme mode 1 adds a _dark suffix when the box is not hovered. Hovering an empty box picks
    // none_hover in either theme, a half or full box in mode 0 keeps its picture when hovered, and
    // a disabled box shows the _disabled picture in these rows, hovered or not, in either theme.
    const struct
    {
        int mode;
        bool enabled;
        int select;
        bool hovered;
        const char *picture;
    } rows[] = {
        {0, true, 0, false, "none.svg"},
        {0, true, 0, true, "none_hover.svg"},
        {1, true, 0, false, "none_dark.svg"},
        {1, true, 0, true, "none_hover.svg"},
        {0, true, 1, false, "half.svg"},
        {0, true, 1, true, "half.svg"},
        {1, true, 1, false, "half_dark.svg"},
        {0, true, 2, true, "full.svg"},
        {1, true, 2, false, "full_dark.svg"},
        {0, false, 0, false, "none_disabled.svg"},
        {1, false, 1, false, "half_disabled.svg"},
        {1, false, 2, true, "full_disabled.svg"},
    };
    for (const auto &row : rows) {
        // The theme is set on the real GlobalViewModel passed in as cppGlobalViewModel, which the
        // box reads.
        viewModel.setProperty("themeModeId", row.mode);
        box->setProperty("select", row.select);
        box->setEnabled(row.enabled);
        if (row.hovered)
            harness.move(box);
        else
            harness.leave();
        EXPECT_EQ(picture(), QString::fromLatin1(row.picture))
            << "mode " << row.mode << " enabled " << row.enabled << " select " << row.select << " hovered "
            << row.hovered;
    }

    box->setEnabled(true);
    box->setProperty("select", 1);
    // Clicking emits clicked but leaves select at 1, so the state stays with the owner.
    harness.click(box);
    EXPECT_EQ(harness.rootItem()->property("clicks").toInt(), 1);
    EXPECT_EQ(box->property("select").toInt(), 1);
}

TEST(VXProgress, BarShowsAnyProgressAboveZero)
{
    QmlHarness harness;
    QObject *progress = harness.load(R"(
        import QtQuick
        import VXBasicComponents
        VXProgress { objectName: "progress"; width: 50 })");
    QQuickItem *bar = harness.item(QStringLiteral("progress_bar"));
    QQuickItem *track = harness.item(QStringLiteral("progress_track"));
    ASSERT_TRUE(bar && track);
    EXPECT_EQ(track->width(), 50);
    // The bar is 50 px times the percent over 100, but any positive progress shows at least 1 px:
    // 1 % gives 0.5 and 0.5 % gives 0.25, both shown as 1, while 0 hides the bar.
    const struct
    {
        double percent;
        double width;
    } rows[] = {{0, 0}, {1, 1}, {0.5, 1}, {50, 25}, {100, 50}};
    for (const auto &row : rows) {
        progress->setProperty("inputProgressPercent", row.percent);
        EXPECT_DOUBLE_EQ(bar->width(), row.width) << row.percent << " %";
        EXPECT_EQ(bar->isVisible(), row.width > 0) << row.percent << " %";
    }

    // The cancel icon takes its place beside the track.
    QSignalSpy cancel(progress, SIGNAL(cancel()));
    progress->setProperty("inputIsShowIcon", true);
    harness.settle();
    // With the cancel icon shown, the 50 px track shrinks by 24 to 26 px.
    EXPECT_EQ(track->width(), 50 - 16 - 8);
    // Clicking the icon emits the component's cancel signal once.
    harness.click(harness.item(QStringLiteral("progress_cancel")));
    EXPECT_EQ(cancel.size(), 1);
}
