/*
 * Table-driven tests for four QML list components, VXMenu, VXCascader, VXTab and VXDescriptions,
 * each loaded from inline QML through a QmlHarness. Each fixture loads its scene in SetUp or load,
 * and each test then sets input properties, clicks, hovers or presses keys through the harness.
 * The tests then check output properties, signals recorded by QSignalSpy, and delegates found by
 * object name with the ItemLookup helpers. Rows in a table run one after another on the same
 * loaded instance, so each row first resets any state a previous row could have left.
 */
#include "ItemLookup.h"
#include "UiTestSupport.h"

#include "support/LogCapture.h"
#include "support/QmlHarness.h"

#include <QFont>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tavro::test::argb;
using tavro::test::LogCapture;
using tavro::test::plain;
using tavro::test::QmlHarness;
using tavro::test::objectBelow;
using tavro::test::visualItem;

namespace {

// Builds one option map. Label and value are written over any same-named keys in extra, and the
// other keys in extra (icon, colours, children) are kept.
QVariantMap option(const char *label, const char *value, QVariantMap extra = {})
{
    extra.insert(QStringLiteral("label"), QString::fromLatin1(label));
    // With a null value the map has no "value" key at all, rather than an empty one.
    if (value)
        extra.insert(QStringLiteral("value"), QString::fromLatin1(value));
    return extra;
}

// Turns C strings into a QVariantList of QString, the form these tests use to set array properties
// on QML items.
QVariantList strings(std::initializer_list<const char *> values)
{
    QVariantList list;
    for (const char *value : values)
        list.append(QString::fromLatin1(value));
    return list;
}

// Reads a list property as strings, passing it through plain first as every list read in these
// tests does.
QStringList stringsOf(const QVariant &value)
{
    return plain(value).toStringList();
}

// Fixture for a VXMenu with three options and option 0 selected. seenSelection is written inside
// onItemClicked, so it records what selectedIndex_ was at the moment the signal ran; -2 marks that
// no click handler has run.
class Menu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The menu is the root of the loaded scene; the ASSERT ends the test before any test body
        // runs on a null menu.
        menu = qobject_cast<QQuickItem *>(harness.load(R"(
            import QtQuick
            import VXBasicComponents
            import VXSingleton
            VXMenu {
                objectName: "menu"
                property int seenSelection: -2
                property url tipsIcon: VXFwRes.image_icon_tips_tips_svg
                inputOptions: [{ label: "Alpha", value: "a" }, { label: "Bravo", value: "b" }, { label: "Charlie", value: "c" }]
                inputSelectedIndex: 0
                onItemClicked: seenSelection = selectedIndex_
            })"));
        ASSERT_NE(menu, nullptr);
        // Label widths expected by the size test must come from the menu's own font, so the family
        // is read from the DesignTokens singleton and the size is set to 14 px.
        QObject *tokens = harness.singleton("Theme", "DesignTokens");
        // The menu's labels are set in the design's family.
        QFont font;
        font.setFamily(tokens->property("fontFamily").toString());
        font.setPixelSize(14);
        // Held by pointer because the font is only known once SetUp has read the tokens.
        metrics = std::make_unique<QFontMetricsF>(font);
    }

    // Horizontal advance of a label in that font; the size test adds the menu's padding to it.
    double labelWidth(const char *label) const { return metrics->horizontalAdvance(QString::fromLatin1(label)); }
    // Delegates are named "menu_item_<value><suffix>", so item("b", "_label") looks for
    // "menu_item_b_label" in the visual tree of every window.
    QQuickItem *item(const char *value, const char *suffix = "")
    {
        return visualItem(QStringLiteral("menu_item_") + QLatin1String(value) + QLatin1String(suffix));
    }
    // The menu's own selection, which can differ from inputSelectedIndex after a click.
    int selected() const { return menu->property("selectedIndex_").toInt(); }

    QmlHarness harness;
    QQuickItem *menu = nullptr;
    std::unique_ptr<QFontMetricsF> metrics;
};

} // namespace

// Heights trace to 32 per option plus 2 plus 16: two options give 2 * 32 + 2 + 16 = 82, the figure
// written out in the later rows. A title adds 32 + 12, and an empty menu is 16 high and 0 wide
// unless a minimum width applies.
TEST_F(Menu, ImplicitSizeFollowsTheOptionsTitleAndWidthLimits)
{
    const QVariantMap icon = {{QStringLiteral("icon"), menu->property("tipsIcon")}};
    const QVariantList plainOptions = {option("Alpha", "a"), option("A longer label", "b")};
    const QVariantList withIcon = {option("Alpha", "a", icon), option("A longer label", "b")};
    // The widest plain row: its label plus 24 of horizontal padding.
    const double longer = labelWidth("A longer label") + 24;
    // A row with an icon also adds 16 for the icon and 8 for the gap; the menu takes the wider of
    // the two rows, hence the max below.
    const double iconAlpha = 16 + 8 + labelWidth("Alpha") + 24;
    // A zero panel item width, minimum or maximum leaves that limit unset; the maximum of 40 still
    // yields the natural width.
    const struct
    {
        const char *name;
        QVariantList options;
        const char *title;
        double panelItemWidth;
        double minWidth;
        double maxWidth;
        double width;
        double height;
    } rows[] = {
        {"plain", plainOptions, "", 0, 0, 0, longer + 16, 2 * 32 + 2 + 16},
        {"icon", withIcon, "", 0, 0, 0, std::max(longer, iconAlpha) + 16, 2 * 32 + 2 + 16},
        {"title", plainOptions, "Title", 0, 0, 0, longer + 16, 32 + 12 + 2 * 32 + 2 + 16},
        {"panel width", plainOptions, "", 150, 0, 0, 150, 82},
        {"minimum", plainOptions, "", 0, 400, 0, 400, 82},
        {"maximum does not limit", plainOptions, "", 0, 0, 40, longer + 16, 82},
        {"no options", {}, "", 0, 0, 0, 0, 16},
        {"no options, minimum", {}, "", 0, 50, 0, 50, 16},
    };
    // Every row sets all five inputs, so no value carries over from the row before.
    for (const auto &row : rows) {
        menu->setProperty("inputOptions", row.options);
        menu->setProperty("inputTitle", QString::fromLatin1(row.title));
        menu->setProperty("inputPanelItemWidth", row.panelItemWidth);
        menu->setProperty("inputMinWidth", row.minWidth);
        menu->setProperty("inputMaxWidth", row.maxWidth);
        // Bindings must update before implicit sizes are read.
        harness.settle();
        // Widths come from fractional font advances, so they are compared within 0.01.
        EXPECT_NEAR(menu->implicitWidth(), row.width, 0.01) << row.name;
        EXPECT_DOUBLE_EQ(menu->implicitHeight(), row.height) << row.name;
    }
}

// Covers the two switches on a click: whether clicking the already selected option emits, and
// whether a click moves the menu's own selection.
TEST_F(Menu, ClickRulesForTheSelectedOptionAndTheSelection)
{
    QSignalSpy clicked(menu, SIGNAL(itemClicked(int, QVariant)));
    // Rows run in order on one menu; the second row leaves selectedIndex_ at 1.
    const struct
    {
        bool onlyDiff;
        bool updatesSelection;
        const char *click;
        int emittedIndex; // -1: nothing emitted
        int selectionAfter;
    } rows[] = {
        {true, true, "a", -1, 0},  // the selected option: nothing
        {true, true, "b", 1, 1},   // the selection moves before the signal
        {false, true, "a", 0, 0},  // the selected option emits when asked
        {true, false, "c", 2, 0},  // the owner keeps the selection
        {true, false, "a", -1, 0},
    };
    for (const auto &row : rows) {
        // Setting -1 before 0 makes inputSelectedIndex change even when it already reads 0, so
        // selectedIndex_ is reset from any earlier row's click.
        menu->setProperty("inputSelectedIndex", -1);
        menu->setProperty("inputSelectedIndex", 0);
        menu->setProperty("inputIsSigClickedOnlyDiff", row.onlyDiff);
        menu->setProperty("inputClickUpdatesSelection", row.updatesSelection);
        // Cleared so a value left by the previous row's handler cannot satisfy this row.
        menu->setProperty("seenSelection", -2);
        clicked.clear();
        harness.click(item(row.click));
        EXPECT_EQ(selected(), row.selectionAfter) << row.click;
        if (row.emittedIndex < 0) {
            EXPECT_EQ(clicked.count(), 0) << row.click;
            continue;
        }
        // The signal carries the option's index and its option map, whose value must be the one
        // clicked.
        ASSERT_EQ(clicked.count(), 1) << row.click;
        EXPECT_EQ(clicked.at(0).at(0).toInt(), row.emittedIndex);
        EXPECT_EQ(plain(clicked.at(0).at(1)).toMap().value(QStringLiteral("value")).toString(), QLatin1String(row.click));
        // seenSelection was taken inside the handler: "b" reading 1 shows the selection moved
        // before the signal, while "c" reading 0 shows the owner kept it.
        EXPECT_EQ(menu->property("seenSelection").toInt(), row.selectionAfter) << row.click;
    }
}

// Checks which colour wins for an option's text and icon: the option's own colours, then selected,
// then hovered, then normal.
TEST_F(Menu, IconAndTextColoursByPrecedence)
{
    const QVariant tipsIcon = menu->property("tipsIcon");
    // "own" carries its own text and icon colours; "plain" has only an icon, so it takes the
    // menu-wide colours.
    menu->setProperty("inputOptions", QVariantList{
        option("Own", "own", {{QStringLiteral("icon"), tipsIcon}, {QStringLiteral("iconColor"), QStringLiteral("#112233")},
                              {QStringLiteral("textColor"), QStringLiteral("#445566")}}),
        option("Plain", "plain", {{QStringLiteral("icon"), tipsIcon}}),
    });
    // Each menu-wide colour ends in a different digit, so a result names its source: 1/11 normal,
    // 2/12 hover, 3/13 selected.
    menu->setProperty("inputTextColor", QColor(QStringLiteral("#000001")));
    menu->setProperty("inputHoverTextColor", QColor(QStringLiteral("#000002")));
    menu->setProperty("inputSelectedTextColor", QColor(QStringLiteral("#000003")));
    // Icon colours are given as strings, text colours as QColor.
    menu->setProperty("inputNormalIconColor", QStringLiteral("#000011"));
    menu->setProperty("inputHoverIconColor", QStringLiteral("#000012"));
    menu->setProperty("inputSelectedIconColor", QStringLiteral("#000013"));
    // Reads the delegate's label_ and icon_ objects and returns their color and svgColor as text
    // in the #aarrggbb form the rows use.
    const auto colours = [&](const char *value) {
        QQuickItem *option = item(value);
        const QColor text = plain(option->property("label_")).value<QObject *>()->property("color").value<QColor>();
        const QColor icon = plain(option->property("icon_")).value<QObject *>()->property("svgColor").value<QColor>();
        return std::make_pair(argb(text), argb(icon));
    };
    // "plain" is option 1, so selectedIndex 1 with hover must give the selected colours; "own"
    // keeps its own colours whether selected and hovered or neither.
    const struct
    {
        const char *value;
        int selectedIndex;
        bool hovered;
        const char *text;
        const char *icon;
    } rows[] = {
        {"plain", -1, false, "#ff000001", "#ff000011"},
        {"plain", -1, true, "#ff000002", "#ff000012"},
        {"plain", 1, true, "#ff000003", "#ff000013"},
        {"own", 0, true, "#ff445566", "#ff112233"},
        {"own", -1, false, "#ff445566", "#ff112233"},
    };
    // Hovering moves the pointer onto the option; otherwise leave takes it out, so no hover
    // remains from the previous row.
    for (const auto &row : rows) {
        menu->setProperty("inputSelectedIndex", row.selectedIndex);
        if (row.hovered)
            harness.move(item(row.value));
        else
            harness.leave();
        EXPECT_EQ(colours(row.value), std::make_pair(QString::fromLatin1(row.text), QString::fromLatin1(row.icon)))
            << row.value << " selected " << row.selectedIndex << " hovered " << row.hovered;
    }
}

// With labels hidden, hovering an option creates a tooltip holding its label, and leaving removes
// it.
TEST_F(Menu, HiddenLabelsShowTheirTooltipOnHover)
{
    // Hides every option's text, leaving only icons.
    menu->setProperty("inputIsShowText", false);
    harness.settle();
    EXPECT_FALSE(item("b", "_label")->isVisible());
    // The tooltip is searched among QObject children below the menu, as well as the visual tree,
    // and none exists before hover.
    EXPECT_EQ(objectBelow(menu, QStringLiteral("menu_item_b_tooltip")), nullptr);
    harness.move(item("b"));
    QObject *tooltip = objectBelow(menu, QStringLiteral("menu_item_b_tooltip"));
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(tooltip->property("text").toString(), QStringLiteral("Bravo"));
    // Once the pointer leaves, the tooltip object is gone, not merely hidden.
    harness.leave();
    EXPECT_EQ(objectBelow(menu, QStringLiteral("menu_item_b_tooltip")), nullptr);

    // Shown labels need no tooltip.
    menu->setProperty("inputIsShowText", true);
    // Hovering a shown label must create no tooltip for it.
    harness.move(item("c"));
    EXPECT_EQ(objectBelow(menu, QStringLiteral("menu_item_c_tooltip")), nullptr);
}

namespace {

// Two levels under "fruit", three under "veg"; "nameless" has no value and
// is matched by its label.
const char *const kCascader = R"(
    import QtQuick
    import VXBasicComponents
    Item {
        id: host
        property var selection: ["veg", "root", "carrot"]
        property var history: []
        VXCascader {
            id: cascader
            objectName: "cas"
            width: 200
            inputPlaceholder: "Pick one"
            inputSelectedValue: host.selection
            inputOptions: [
                { label: "Fruit", value: "fruit", children: [{ label: "Apple", value: "apple" }, { label: "Pear", value: "pear" }] },
                { label: "Vegetable", value: "veg", children: [
                    { label: "Leaf", value: "leaf", children: [{ label: "Kale", value: "kale" }] },
                    { label: "Root", value: "root", children: [{ label: "Beet", value: "beet" }, { label: "Carrot", value: "carrot" }] }
                ] },
                { label: "Nameless" }
            ]
            onDisplayText_Changed: host.history = host.history.concat([displayText_])
        }
    })";

// Fixture for the cascader in kCascader. The host's selection feeds inputSelectedValue by binding,
// so tests change the selection through the host. history gathers each displayText_ in turn.
class Cascader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(harness.load(kCascader), nullptr);
        cascader = harness.item(QStringLiteral("cas"));
        ASSERT_NE(cascader, nullptr);
    }

    // Closes the panel at once if it exists, so no test ends with its popup still open.
    void TearDown() override
    {
        if (QObject *popup = harness.find(QStringLiteral("cas_popup")))
            harness.call(popup, "immediateClose");
    }

    // The text the closed cascader shows.
    QString text() const { return cascader->property("displayText_").toString(); }
    // Each column as "level:selected index:option count".
    QStringList columns() const
    {
        QStringList out;
        for (const QVariant &column : plain(cascader->property("columns_")).toList()) {
            const QVariantMap map = plain(column).toMap();
            out.append(QStringLiteral("%1:%2:%3")
                           .arg(map.value(QStringLiteral("level")).toInt())
                           .arg(map.value(QStringLiteral("selectedIndex")).toInt())
                           .arg(plain(map.value(QStringLiteral("options"))).toList().size()));
        }
        return out;
    }
    void openPanel() { harness.call(cascader, "openPanel"); }
    // Options are named "cas_col<column>_item_<value>", e.g. clickOption(1, "leaf") finds
    // "cas_col1_item_leaf". The ASSERT here returns only from this helper, not from the calling
    // test.
    void clickOption(int column, const char *value)
    {
        QQuickItem *option = visualItem(QStringLiteral("cas_col%1_item_%2").arg(column).arg(QLatin1String(value)));
        ASSERT_NE(option, nullptr) << column << " " << value;
        harness.click(option);
    }
    // The host's array, which the cascader's signal does not write to.
    QStringList ownerSelection() const { return stringsOf(harness.rootItem()->property("selection")); }

    QmlHarness harness;
    QQuickItem *cascader = nullptr;
};

} // namespace

// The initial selection ["veg", "root", "carrot"] is shown by the labels along that path.
TEST_F(Cascader, ShowsTheSelectedLabelsAndNeverARawValue)
{
    EXPECT_EQ(text(), QStringLiteral("Vegetable / Root / Carrot"));
    // Cleared so that only texts shown from the options swap onward are checked.
    harness.rootItem()->setProperty("history", QVariantList());

    // New options with new labels for the same values: the text goes from
    // the old labels to the new ones, never through the placeholder or the
    // raw values.
    cascader->setProperty("inputOptions", QVariantList{option(
        "Greens", "veg", {{QStringLiteral("children"), QVariantList{option("Roots", "root", {{QStringLiteral("children"),
                                                                            QVariantList{option("Carrots", "carrot")}}})}}})});
    EXPECT_EQ(text(), QStringLiteral("Greens / Roots / Carrots"));
    // Every text shown during the swap must be either the old label path or the new one.
    for (const QString &shown : stringsOf(harness.rootItem()->property("history")))
        EXPECT_TRUE(shown == QStringLiteral("Vegetable / Root / Carrot") || shown == QStringLiteral("Greens / Roots / Carrots"))
            << shown.toStdString();

    // A selected value that the options no longer have: the placeholder, and
    // the owner's value stays.
    LogCapture log;
    // Only the first value matches; "gone" has no option under "veg".
    harness.rootItem()->setProperty("selection", strings({"veg", "gone"}));
    EXPECT_EQ(text(), QStringLiteral("Pick one"));
    EXPECT_EQ(ownerSelection(), QStringList({"veg", "gone"}));
    EXPECT_EQ(stringsOf(cascader->property("inputSelectedValue")), QStringList({"veg", "gone"}));
    // The unmatched value logs exactly one warning carrying the "[VXCascader] " prefix.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[VXCascader] ")), 1);

    // No options: the placeholder.
    cascader->setProperty("inputOptions", QVariantList());
    // With no options left, the text falls back to the placeholder, and a single empty top column
    // remains.
    EXPECT_EQ(text(), QStringLiteral("Pick one"));
    EXPECT_EQ(columns(), QStringList({"0:-1:0"}));
}

// Values and labels both match, level by level, and matching ends at the first entry with no match
// in the current column.
TEST_F(Cascader, MatchingByValueOrLabelStopsAtTheFirstMiss)
{
    // "fruit", "kale", "apple" selects Fruit, then finds no "kale" among Apple and Pear, so only
    // the top column stays, and "apple" is never tried.
    const struct
    {
        std::initializer_list<const char *> selection;
        QStringList columns;
    } rows[] = {
        {{"veg", "root", "carrot"}, {"0:1:3", "1:1:2", "2:1:2"}},
        {{"Vegetable", "Leaf"}, {"0:1:3", "1:0:2"}},        // labels match too
        {{"Nameless"}, {"0:2:3"}},                          // an option without value
        {{"fruit", "kale", "apple"}, {"0:0:3"}},            // stops at the miss
        {{"nothing", "apple"}, {"0:-1:3"}},                 // no match: the top column
        {{}, {"0:-1:3"}},
    };
    // Each row goes through the host's binding, as an owner's change would.
    for (const auto &row : rows) {
        harness.rootItem()->setProperty("selection", strings(row.selection));
        EXPECT_EQ(columns(), row.columns) << row.columns.join(' ').toStdString();
    }
}

// Clicks inside the open panel, and the path that the changed signal carries.
TEST_F(Cascader, ClicksOpenColumnsAndEmitThePathFromTheTop)
{
    QSignalSpy changed(cascader, SIGNAL(changed(QVariant)));
    openPanel();
    ASSERT_TRUE(harness.find(QStringLiteral("cas_popup"))->property("opened").toBool());
    // Opening shows the columns of the owner's selection: Vegetable, Root, Carrot.
    EXPECT_EQ(columns(), QStringList({"0:1:3", "1:1:2", "2:1:2"}));

    // The highlighted option emits nothing.
    clickOption(2, "carrot");
    // Carrot is already highlighted, so clicking it emits nothing.
    EXPECT_EQ(changed.count(), 0);

    // An option with children replaces the columns after it by one.
    clickOption(1, "leaf");
    EXPECT_EQ(columns(), QStringList({"0:1:3", "1:0:2", "2:-1:1"}));
    clickOption(2, "kale");
    ASSERT_EQ(changed.count(), 1);
    // Choosing a leaf emits the whole path from the top column down.
    EXPECT_EQ(stringsOf(changed.at(0).at(0)), QStringList({"veg", "leaf", "kale"}));
    QObject *popup = harness.find(QStringLiteral("cas_popup"));
    // The popup closes after the leaf is chosen; this waits up to five seconds for that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->property("opened").toBool(); }, 5000));
    // The owner has not confirmed: its selection is unchanged.
    EXPECT_EQ(ownerSelection(), QStringList({"veg", "root", "carrot"}));

    // Reopening matches the owner's selection again.
    openPanel();
    EXPECT_EQ(columns(), QStringList({"0:1:3", "1:1:2", "2:1:2"}));

    // A leaf at the top, named by its index for want of a value: a path of
    // its label.
    clickOption(0, "2");
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(stringsOf(changed.at(1).at(0)), QStringList({"Nameless"}));
}

// The clear button: when it shows, and what clicking it does.
TEST_F(Cascader, ClearEmitsAnEmptyPathAndClearsTheSelection)
{
    QQuickItem *clear = visualItem(QStringLiteral("cas_clear"));
    ASSERT_NE(clear, nullptr);
    // Hidden until inputIsClear is set, although a selection exists.
    EXPECT_FALSE(clear->isVisible());
    cascader->setProperty("inputIsClear", true);
    EXPECT_TRUE(clear->isVisible());

    QSignalSpy changed(cascader, SIGNAL(changed(QVariant)));
    openPanel();
    // Clicked with the panel open.
    harness.click(clear);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(stringsOf(changed.at(0).at(0)).isEmpty());
    // The cascader's own selected value is emptied as well.
    EXPECT_TRUE(stringsOf(cascader->property("inputSelectedValue")).isEmpty());
    EXPECT_EQ(columns(), QStringList({"0:-1:3"}));
    EXPECT_EQ(text(), QStringLiteral("Pick one"));
    // With nothing selected, the clear button hides again even though inputIsClear is still set.
    EXPECT_FALSE(clear->isVisible());
}

// Expected panel heights: 5 * 32 + 16 + 7 * 2 = 190 for eight options under the limit of five, 3 *
// 32 + 16 + 2 * 2 = 116 for three, and 16 + 8 * 32 + 7 * 2 = 286 with show all. A fixed height
// gives 120, and no options give 32.
TEST_F(Cascader, PanelHeightByOptionCountAndSettings)
{
    // Eight options, all labelled "Option", with values "0" to "7".
    QVariantList eight;
    for (int i = 0; i < 8; ++i)
        eight.append(option("Option", QByteArray::number(i).constData()));
    const QVariantList three = eight.mid(0, 3);
    // A fixed height of -1 means none.
    const struct
    {
        const char *name;
        QVariantList options;
        bool showAll;
        double fixed;
        double height;
    } rows[] = {
        {"eight, limit five", eight, false, -1, 5 * 32 + 16 + 7 * 2},
        {"three", three, false, -1, 3 * 32 + 16 + 2 * 2},
        {"show all", eight, true, -1, 16 + 8 * 32 + 7 * 2},
        {"fixed", eight, false, 120, 120},
        {"no options", {}, false, -1, 32},
    };
    // With no selection only the top column is open, so the height depends on one column's
    // options.
    harness.rootItem()->setProperty("selection", QVariantList());
    for (const auto &row : rows) {
        cascader->setProperty("inputOptions", row.options);
        cascader->setProperty("inputIsPopupShowAll", row.showAll);
        cascader->setProperty("inputIsPopupHeight", row.fixed);
        harness.settle();
        EXPECT_DOUBLE_EQ(cascader->property("inputPopupHeight").toDouble(), row.height) << row.name;
    }
}

// The panel width is the columns' natural width, held between the minimum and the cap unless both
// are set to 0.
TEST_F(Cascader, PanelWidthIsCappedAndHasAMinimum)
{
    // Each column is a menu named "cas_col<n>", with its own width limits.
    const auto columnLimits = [&](int column) {
        QQuickItem *menu = visualItem(QStringLiteral("cas_col%1").arg(column));
        return std::make_pair(menu->property("inputMaxWidth").toDouble(), menu->property("inputMinWidth").toDouble());
    };
    // Three columns of short labels: below the cap.
    harness.settle();
    // The three columns of the initial selection.
    double natural = 0;
    for (int i = 0; i < 3; ++i)
        natural += visualItem(QStringLiteral("cas_col%1").arg(i))->property("contentNaturalWidth_").toDouble();
    // The sum must exceed 214 for the cap to take effect in this check.
    ASSERT_GT(natural, 214) << "three columns of the fixture pass the cap";
    EXPECT_DOUBLE_EQ(cascader->property("inputPopupWidth").toDouble(), 214);
    EXPECT_EQ(columnLimits(0), std::make_pair(71.0, 30.0)); // floor(214 / 3), ceil(88 / 3)
    EXPECT_DOUBLE_EQ(cascader->implicitWidth(), 214);

    // One column of short labels: the minimum.
    cascader->setProperty("inputOptions", QVariantList{option("A", "a")});
    harness.settle();
    EXPECT_DOUBLE_EQ(cascader->property("inputPopupWidth").toDouble(), 88);
    // With one column there is no per-column cap (0), and its minimum is the whole 88.
    EXPECT_EQ(columnLimits(0), std::make_pair(0.0, 88.0));
    EXPECT_DOUBLE_EQ(cascader->implicitWidth(), 88);

    // Without limits the natural width, at least the panel item width.
    cascader->setProperty("inputMinPopupW", 0);
    cascader->setProperty("inputMaxPopupW", 0);
    harness.settle();
    const double one = visualItem(QStringLiteral("cas_col0"))->property("contentNaturalWidth_").toDouble();
    EXPECT_DOUBLE_EQ(cascader->property("inputPopupWidth").toDouble(), one);
    // A panel item width wider than the natural width wins.
    cascader->setProperty("inputPanelItemWidth", one + 40);
    harness.settle();
    EXPECT_DOUBLE_EQ(cascader->property("inputPopupWidth").toDouble(), one + 40);
}

namespace {

// Builds a VXTab of a given width with count options. Option i is labelled "Tab number i", has
// value "ti", and shows page0 or page1 by i % 2. Its selected value, "nothing", matches no option.
class Tab : public ::testing::Test
{
protected:
    void load(double width, int count)
    {
        QByteArray options;
        // Each option ends with a comma; the array is closed right after the last one.
        for (int i = 0; i < count; ++i)
            options += QByteArray("{ label: \"Tab number ") + QByteArray::number(i) + "\", value: \"t"
                       + QByteArray::number(i) + "\", comp: page" + QByteArray::number(i % 2) + " },";
        // The ASSERT returns only from load, not from the calling test.
        ASSERT_NE(harness.load(QByteArray(R"(
            import QtQuick
            import VXBasicComponents
            Item {
                Component { id: page0; Rectangle { objectName: "page0" } }
                Component { id: page1; Rectangle { objectName: "page1" } }
                VXTab {
                    objectName: "tab"
                    width: )") + QByteArray::number(width) + R"(
                    height: 200
                    inputSelectedValue: "nothing"
                    inputOptions: [)" + options + R"(]
                }
            })"),
                               nullptr);
        tab = harness.item(QStringLiteral("tab"));
        ASSERT_NE(tab, nullptr);
    }

    QmlHarness harness;
    QQuickItem *tab = nullptr;
};

} // namespace

// An unmatched value falls back to the first tab, and clicks select tabs.
TEST_F(Tab, AnUnmatchedValueShowsTheFirstTabAndAClickSelects)
{
    load(600, 3);
    // The first tab is shown although the value still reads "nothing".
    EXPECT_EQ(tab->property("inputSelectedIndex").toInt(), 0);
    EXPECT_NE(visualItem(QStringLiteral("page0")), nullptr);

    QSignalSpy changed(tab, SIGNAL(tabChanged(int, QVariant)));
    // The first tab differs from the unmatched value: it is selected too.
    harness.click(visualItem(QStringLiteral("tab_item_t0")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(tab->property("inputSelectedValue").toString(), QStringLiteral("t0"));

    harness.click(visualItem(QStringLiteral("tab_item_t1")));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 1);
    EXPECT_EQ(plain(changed.at(1).at(1)).toMap().value(QStringLiteral("value")).toString(), QStringLiteral("t1"));
    EXPECT_EQ(tab->property("inputSelectedValue").toString(), QStringLiteral("t1"));
    EXPECT_EQ(tab->property("inputSelectedIndex").toInt(), 1);
    // Only the selected tab's page exists; t1 uses page1, and page0 is removed.
    EXPECT_EQ(visualItem(QStringLiteral("page0")), nullptr);
    EXPECT_NE(visualItem(QStringLiteral("page1")), nullptr);

    // The selected tab again: nothing.
    harness.click(visualItem(QStringLiteral("tab_item_t1")));
    // Clicking the tab already selected emits nothing.
    EXPECT_EQ(changed.count(), 2);
}

// Eight long labels in 300 px overflow the tab bar, so the arrows scroll it.
TEST_F(Tab, ScrollHintsScrollByHalfTheWidthWithinTheEnds)
{
    load(300, 8);
    // The tab's list view is reached through its menuItem's listViewItem.
    auto *list = qobject_cast<QQuickItem *>(plain(plain(tab->property("menuItem")).value<QObject *>()
                                                      ->property("listViewItem")).value<QObject *>());
    ASSERT_NE(list, nullptr);
    QQuickItem *left = visualItem(QStringLiteral("tab_left"));
    QQuickItem *right = visualItem(QStringLiteral("tab_right"));
    ASSERT_TRUE(left && right);
    const double width = list->width();
    // The largest contentX the list can take.
    const double end = list->property("contentWidth").toDouble() - width;
    // More than two steps are needed, so that a half-width step and the final clamp to the end
    // both happen.
    ASSERT_GT(end, width) << "the fixture needs more than two scroll steps";
    const auto contentX = [&] { return list->property("contentX").toDouble(); };

    EXPECT_FALSE(left->isVisible());
    EXPECT_TRUE(right->isVisible());
    harness.click(right);
    // One click moves by half the visible width, and the left arrow then appears.
    EXPECT_DOUBLE_EQ(contentX(), width / 2);
    EXPECT_TRUE(left->isVisible());
    // The last step stops at end rather than going past it, and the right arrow hides there.
    while (right->isVisible() && contentX() < end)
        harness.click(right);
    EXPECT_DOUBLE_EQ(contentX(), end);
    EXPECT_FALSE(right->isVisible());

    // Back from the end by half the width, then on to 0, where the left arrow hides.
    harness.click(left);
    EXPECT_DOUBLE_EQ(contentX(), end - width / 2);
    while (left->isVisible())
        harness.click(left);
    EXPECT_DOUBLE_EQ(contentX(), 0);
}

namespace {

// Fixture for a 400 x 300 scene. Name and place are editable, and serial has an empty value. The
// TextInput outside the component can take focus away from an edit.
class Descriptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(harness.load(R"(
            import QtQuick
            import VXBasicComponents
            import VXSingleton
            Item {
                TextInput { objectName: "outside"; y: 280; width: 100; height: 20 }
                VXDescriptions {
                    objectName: "desc"
                    width: 400
                    inputEditableKeys: ["name", "place"]
                    inputResetIconSource: VXFwRes.image_icon_refresh_refresh_svg
                    inputOptions: [
                        { label: "Name", key: "name", children: "Camera", icon: VXFwRes.image_icon_tips_tips_svg },
                        { label: "Place", key: "place", children: "Desk", icon: VXFwRes.image_icon_tips_tips_svg },
                        { label: "Serial", key: "serial", children: "" }
                    ]
                }
            })", QSize(400, 300)),
                  nullptr);
        desc = harness.item(QStringLiteral("desc"));
        ASSERT_NE(desc, nullptr);
    }

    // Parts are named "desc_<what>_<key>", e.g. named("input", "name") finds "desc_input_name".
    QQuickItem *named(const char *what, const char *key)
    {
        return visualItem(QStringLiteral("desc_%1_%2").arg(QLatin1String(what), QLatin1String(key)));
    }
    // The key being edited; empty when no edit is open.
    QString editing() const { return desc->property("editingKey_").toString(); }
    // Clicking a key's edit button opens its input.
    void startEditing(const char *key) { harness.click(named("edit", key)); }

    QmlHarness harness;
    QQuickItem *desc = nullptr;
};

} // namespace

// Each of the ways an edit can end, and what it emits: typed text is trimmed, so "  Studio cam "
// emits "Studio cam". Text equal to the old value emits nothing, blank text trims to "" and is
// emitted, and Escape emits nothing.
TEST_F(Descriptions, EditingConfirmsOnceAndOnlyAChangedText)
{
    QSignalSpy changed(desc, SIGNAL(editValueChanged(QString, QString)));
    // How an edit ends, the text typed, and what is emitted (null: nothing).
    enum End { Return, Enter, FocusOutside, BlankTap, Escape };
    const struct
    {
        End end;
        const char *text;
        const char *emitted;
    } rows[] = {
        {Return, "  Studio cam ", "Studio cam"},
        {Enter, "Front", "Front"},
        {FocusOutside, "Side", "Side"},
        {BlankTap, "Top", "Top"},
        {Return, "Camera", nullptr},   // the same text
        {Return, "   ", ""},           // an empty text is emitted
        {Escape, "Ignored", nullptr},
    };
    // Each row opens a new edit on "name".
    for (const auto &row : rows) {
        changed.clear();
        startEditing("name");
        ASSERT_EQ(editing(), QStringLiteral("name"));
        QQuickItem *field = named("input", "name");
        EXPECT_TRUE(field->hasActiveFocus());
        // The shown value is still "Camera" in every row: an emitted text does not change it, and
        // the edit opens with all of it selected.
        EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("Camera"));
        field->setProperty("text", QString::fromLatin1(row.text));
        switch (row.end) {
        case Return: harness.key(Qt::Key_Return); break;
        case Enter: harness.key(Qt::Key_Enter); break;
        case FocusOutside: harness.item(QStringLiteral("outside"))->forceActiveFocus(); break;
        // A tap near the bottom of the component, at x 200 and 4 px above its lower edge.
        case BlankTap: harness.click(desc, QPointF(200, desc->height() - 4)); break;
        case Escape: harness.key(Qt::Key_Escape); break;
        }
        // Focus changes and clicks take effect only after the event queue runs.
        harness.settle();
        EXPECT_EQ(editing(), QString()) << row.text;
        if (!row.emitted) {
            EXPECT_EQ(changed.count(), 0) << row.text;
            continue;
        }
        ASSERT_EQ(changed.count(), 1) << row.text;
        EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("name"));
        EXPECT_EQ(changed.at(0).at(1).toString(), QString::fromLatin1(row.emitted));
    }
}

// Opening a second key confirms the first, and reset ends an edit without confirming it.
TEST_F(Descriptions, OneKeyAtATimeAndResetEndsEditing)
{
    QSignalSpy changed(desc, SIGNAL(editValueChanged(QString, QString)));
    QSignalSpy reset(desc, SIGNAL(editReset(QString)));
    // Serial is not in inputEditableKeys, so it has no visible edit button.
    EXPECT_FALSE(named("edit", "serial")->isVisible());

    // Starting another key confirms the first.
    startEditing("name");
    named("input", "name")->setProperty("text", QStringLiteral("Renamed"));
    // This confirms "name" with its typed text and closes that input.
    startEditing("place");
    EXPECT_EQ(editing(), QStringLiteral("place"));
    EXPECT_FALSE(named("input", "name")->isVisible());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(1).toString(), QStringLiteral("Renamed"));

    // Reset emits editReset with the key and ends the edit, and no editValueChanged is emitted.
    harness.click(named("reset", "place"));
    EXPECT_EQ(editing(), QString());
    ASSERT_EQ(reset.count(), 1);
    EXPECT_EQ(reset.at(0).at(0).toString(), QStringLiteral("place"));
    EXPECT_EQ(changed.count(), 1);
}

// An empty value shows "--" only after inputIsReplaceEmptyStrWithOther is set; a value that is not
// empty, such as "Camera", is unchanged.
TEST_F(Descriptions, EmptyValuesShowTheReplacementOnlyWhenAsked)
{
    QQuickItem *serial = named("value", "serial");
    EXPECT_EQ(serial->property("text").toString(), QString());
    desc->setProperty("inputIsReplaceEmptyStrWithOther", true);
    EXPECT_EQ(serial->property("text").toString(), QStringLiteral("--"));
    EXPECT_EQ(named("value", "name")->property("text").toString(), QStringLiteral("Camera"));
}
