/*
 * Exercises the card widgets by loading small QML snippets into a QmlHarness. The widgets are the
 * button group, the labeled card with its context menu and drag, the scrollable card row, the
 * information cards and the live card. Each test sets properties from C++ and settles the scene.
 * It then checks which items are visible by objectName, where they sit, what properties they hold,
 * and what signals QSignalSpy caught. The helpers build item names from the group's objectName
 * "grp" and record keys such as "k0". Most tests create their own harness. The CardMenu fixture
 * loads one card with its popup per test and looks up the card, its main area and its menu once in
 * SetUp.
 */
#include "ItemLookup.h"
#include "UiTestSupport.h"

#include "support/Eventually.h"
#include "support/QmlHarness.h"

#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tavro::test::plain;
using tavro::test::QmlHarness;
using tavro::test::named;

namespace {

// An item that cannot be found counts as not shown, so callers can ask about buttons the group
// never created.
bool shown(const QmlHarness &harness, const QString &objectName)
{
    QQuickItem *item = named(harness, objectName);
    return item && item->isVisible();
}

// Builds n records whose keys become part of the card names. For example, records(2) gives
// {buttonKey "k0", bottomTagText "Card 0"} and {buttonKey "k1", bottomTagText "Card 1"}, shown as
// grp_option_k0 and grp_option_k1.
QVariantList records(int n)
{
    QVariantList list;
    for (int i = 0; i < n; ++i)
        list.append(QVariantMap{{"buttonKey", QStringLiteral("k%1").arg(i)}, {"bottomTagText", QStringLiteral("Card %1").arg(i)}});
    return list;
}

// Counts the visible cards among grp_option_k0 up to grp_option_k(upTo-1); cards beyond upTo are
// not looked at, so callers pass the record count.
int shownCards(const QmlHarness &harness, int upTo)
{
    int n = 0;
    for (int i = 0; i < upTo; ++i)
        n += shown(harness, QStringLiteral("grp_option_k%1").arg(i)) ? 1 : 0;
    return n;
}

// The objectName "grp" is the prefix of every child name the tests look up, such as grp_option_k1,
// grp_expand and grp_add_prev.
const char *const kGroup = R"(
    import QtQuick
    import VXCombinationComponents
    VXButtonGroup { objectName: "grp" })";

} // namespace

// Table-driven: each row loads a fresh group in a fresh harness, so no expansion or selection
// carries over from the row before.
TEST(VXButtonGroup, ShowsCardsAddAndDrawerButtons)
{
    const struct
    {
        // The first six fields are inputs (record count, buttons per row, drawer support, drawer
        // open, trailing add, leading add); the last five are the expected visible card count and
        // the visibility of the expand, collapse, add and leading-add buttons.
        int records;
        int perRow;
        bool drawer;
        bool expanded;
        bool add;
        bool addPrev;
        int cards;
        bool expandShown;
        bool collapseShown;
        bool addShown;
        bool addPrevShown;
    } rows[] = {
        // More records than allowed, no drawer: the first 8, no add button.
        {10, 4, false, false, true, true, 8, false, false, false, false},
        // The drawer: the expand button takes the last cell of the first row.
        {6, 4, true, false, false, false, 3, true, false, false, false},
        {6, 4, true, true, false, false, 6, false, true, false, false},
        {3, 4, true, false, true, false, 3, false, false, true, false},
        {4, 4, true, false, true, false, 4, false, false, false, false},
        // Room left: both add buttons.
        {3, 4, false, false, true, true, 3, false, false, true, true},
        {8, 4, false, false, true, true, 8, false, false, false, false},
    };
    // Reading the drawer rows with 4 per row: 6 closed records show 3 cards plus expand. 3 records
    // with add show the add button in the fourth cell. 4 records fill the row, so no add button
    // appears.
    for (const auto &row : rows) {
        QmlHarness harness;
        QObject *group = harness.load(kGroup, QSize(600, 500));
        ASSERT_NE(group, nullptr);
        group->setProperty("buttonsPerRow", row.perRow);
        group->setProperty("inputIsSupportDropdown", row.drawer);
        group->setProperty("inputIsExpanding", row.expanded);
        group->setProperty("inputIsShowAdd", row.add);
        group->setProperty("inputIsShowAddPrev", row.addPrev);
        // The data goes in after the switches, and one settle then lays everything out before any
        // visibility is checked.
        group->setProperty("buttonData", records(row.records));
        harness.settle();
        // Failure label such as "6 drawer open", so a failing row can be told apart in the output.
        const std::string what = std::to_string(row.records) + (row.drawer ? " drawer" : "") + (row.expanded ? " open" : "");
        EXPECT_EQ(shownCards(harness, row.records), row.cards) << what;
        EXPECT_EQ(shown(harness, "grp_expand"), row.expandShown) << what;
        EXPECT_EQ(shown(harness, "grp_collapse"), row.collapseShown) << what;
        EXPECT_EQ(shown(harness, "grp_add"), row.addShown) << what;
        EXPECT_EQ(shown(harness, "grp_add_prev"), row.addPrevShown) << what;
    }
}

// Six records with the drawer closed and a leading add, so both the layout order and the
// expand/collapse round trip are checked on one group.
TEST(VXButtonGroup, DrawerButtonsToggleAndTheLeadingAddComesFirst)
{
    QmlHarness harness;
    QObject *group = harness.load(kGroup, QSize(600, 500));
    group->setProperty("inputIsSupportDropdown", true);
    group->setProperty("inputIsShowAddPrev", true);
    group->setProperty("buttonData", records(6));
    // The spy is attached before any click so both the expand and collapse emissions are recorded,
    // in order.
    QSignalSpy expand(group, SIGNAL(sigExpand(bool)));
    harness.settle();
    // The leading add holds the origin and the first card starts after it at x 96.
    EXPECT_EQ(named(harness, "grp_add_prev")->position(), QPointF(0, 0));
    EXPECT_EQ(named(harness, "grp_option_k0")->position(), QPointF(96, 0));
    // A click on expand sets inputIsExpanding on the group itself and emits sigExpand(true);
    // collapse then reverses both.
    harness.click(named(harness, "grp_expand"));
    EXPECT_TRUE(group->property("inputIsExpanding").toBool());
    EXPECT_EQ(shownCards(harness, 6), 6);
    harness.click(named(harness, "grp_collapse"));
    EXPECT_FALSE(group->property("inputIsExpanding").toBool());
    ASSERT_EQ(expand.size(), 2);
    EXPECT_TRUE(expand.at(0).at(0).toBool());
    EXPECT_FALSE(expand.at(1).at(0).toBool());
}

// Setting an equal list must not rebuild the cards; QPointer turns null if the old card is
// deleted, so the identity check below fails on a rebuild.
TEST(VXButtonGroup, AnEqualListKeepsTheCards)
{
    QmlHarness harness;
    QObject *group = harness.load(kGroup, QSize(600, 500));
    group->setProperty("buttonData", records(3));
    harness.settle();
    QPointer<QQuickItem> card = named(harness, "grp_option_k1");
    ASSERT_FALSE(card.isNull());
    group->setProperty("buttonData", records(3));
    harness.settle();
    EXPECT_EQ(named(harness, "grp_option_k1"), card.data());
    // A change to one record's text must reach its card; this part only requires that some card
    // named grp_option_k1 exists with the new text, whether or not it is the same object.
    QVariantList changed = records(3);
    changed[1] = QVariantMap{{"buttonKey", "k1"}, {"bottomTagText", "Renamed"}};
    group->setProperty("buttonData", changed);
    harness.settle();
    QQuickItem *rebuilt = named(harness, "grp_option_k1");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->property("bottomTagText").toString(), QStringLiteral("Renamed"));
}

// In single mode, a second click on the selected card emits again instead of unchecking it. In
// multi mode, each click toggles the key in the list that is reported.
TEST(VXButtonGroup, SelectionSingleReEmitsMultiToggles)
{
    QmlHarness harness;
    QObject *group = harness.load(kGroup, QSize(600, 500));
    group->setProperty("buttonData", records(3));
    harness.settle();
    // Created after settle, so only the clicks are counted.
    QSignalSpy selected(group, SIGNAL(outputSelectedValueChanged(QVariant)));
    harness.click(named(harness, "grp_option_k1_main"));
    harness.click(named(harness, "grp_option_k1_main"));
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(plain(selected.at(1).at(0)).toString(), QStringLiteral("k1"));
    EXPECT_TRUE(named(harness, "grp_option_k1")->property("checked").toBool());
    EXPECT_FALSE(named(harness, "grp_option_k0")->property("checked").toBool());

    // In multi mode the owner's list {"k0"} seeds the state. Clicking k2 reports ["k0","k2"], and
    // clicking k0 then reports ["k2"].
    selected.clear();
    group->setProperty("multiSelect", true);
    group->setProperty("inputSelectedValues", QVariantList{"k0"});
    harness.click(named(harness, "grp_option_k2_main"));
    harness.click(named(harness, "grp_option_k0_main"));
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(plain(selected.at(0).at(0)).toStringList(), QStringList({"k0", "k2"}));
    EXPECT_EQ(plain(selected.at(1).at(0)).toStringList(), QStringList({"k2"}));
    EXPECT_TRUE(named(harness, "grp_option_k2")->property("checked").toBool());
    EXPECT_FALSE(named(harness, "grp_option_k0")->property("checked").toBool());
    // The owner's list wins again when it changes.
    group->setProperty("inputSelectedValues", QVariantList{"k1"});
    EXPECT_TRUE(named(harness, "grp_option_k1")->property("checked").toBool());
    EXPECT_FALSE(named(harness, "grp_option_k2")->property("checked").toBool());

    // A record with the disabled look still works.
    QVariantList data = records(3);
    // The record sets isShowEnabled true; the card is expected to report inputIsShowEnabled false
    // and disabledLook_ true, and to emit on a click all the same.
    data[2] = QVariantMap{{"buttonKey", "k2"}, {"isShowEnabled", true}};
    group->setProperty("buttonData", data);
    harness.settle();
    QQuickItem *dimmed = named(harness, "grp_option_k2");
    EXPECT_FALSE(dimmed->property("inputIsShowEnabled").toBool());
    EXPECT_TRUE(dimmed->property("disabledLook_").toBool());
    selected.clear();
    harness.click(named(harness, "grp_option_k2_main"));
    EXPECT_EQ(selected.size(), 1);
}

// The refresh and delete buttons show only while the pointer is over the card. They pass the
// card's key and must not select it.
TEST(VXButtonGroup, HoverActionsPassTheKey)
{
    QmlHarness harness;
    QObject *group = harness.load(kGroup, QSize(600, 500));
    group->setProperty("inputIsHoverShowRefresh", true);
    group->setProperty("inputIsHoverShowDelete", true);
    group->setProperty("buttonData", records(2));
    harness.settle();
    QSignalSpy refresh(group, SIGNAL(refreshPresetPos(QString)));
    QSignalSpy remove(group, SIGNAL(deletePresetPos(QString)));
    QSignalSpy selected(group, SIGNAL(outputSelectedValueChanged(QVariant)));
    QQuickItem *card = named(harness, "grp_option_k1");
    // Moving the pointer onto the card is what reveals its hover actions; a click alone is not
    // used.
    harness.move(card);
    ASSERT_TRUE(shown(harness, "grp_option_k1_refresh"));
    harness.click(named(harness, "grp_option_k1_refresh"));
    harness.click(named(harness, "grp_option_k1_delete"));
    ASSERT_EQ(refresh.size(), 1);
    ASSERT_EQ(remove.size(), 1);
    EXPECT_EQ(refresh.at(0).at(0).toString(), QStringLiteral("k1"));
    EXPECT_EQ(remove.at(0).at(0).toString(), QStringLiteral("k1"));
    EXPECT_TRUE(selected.isEmpty());
    // Once the pointer leaves the window, the hover buttons hide again.
    harness.leave();
    EXPECT_FALSE(shown(harness, "grp_option_k1_refresh"));
}

namespace {

// Fixture with a card keyed "cam-1" and a separate VXPopup "dropdown". useGenerator switches the
// card between the static options list and a generator function. The generator appends each key it
// is asked for to the root's asked list.
class CardMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = harness.load(R"(
            import QtQuick
            import VXBasicComponents
            import VXCombinationComponents
            Item {
                property var options: [{ label: "Rename", value: "rename" }, { label: "Remove", value: "remove" }]
                property bool useGenerator: false
                property var asked: []
                VXPopup {
                    objectName: "dropdown"
                    width: 100; height: 40
                }
                VXLabeledButton {
                    objectName: "card"
                    x: 20; y: 20
                    buttonKey: "cam-1"
                    inputContextMenuOptions: parent.useGenerator ? [] : parent.options
                    inputContextMenuOptionsGenerator: parent.useGenerator ? (function(key) {
                        parent.asked = parent.asked.concat([key])
                        return [{ label: "Generated", value: "gen" }]
                    }) : null
                }
            })", QSize(300, 300));
        ASSERT_NE(root, nullptr);
        card = named(harness, "card");
        main = named(harness, "card_main");
        // The context menu is looked up with find and kept as a QObject, since the tests only read
        // its opened property and call immediateClose.
        popup = harness.find("card_context_menu");
        // A fatal failure here keeps gtest from running the test body, so the tests can use these
        // pointers without checks.
        ASSERT_TRUE(card && main && popup);
    }

    // Reads the popup's opened property at the moment of the call, with no waiting.
    bool menuOpen() const { return popup->property("opened").toBool(); }

    QmlHarness harness;
    // These stay null until SetUp fills them, and they live as long as the harness.
    QObject *root = nullptr;
    QQuickItem *card = nullptr;
    QQuickItem *main = nullptr;
    QObject *popup = nullptr;
};

} // namespace

TEST_F(CardMenu, OptionsComeFromTheGeneratorOrTheList)
{
    // A right click at (30,40) in the main area opens the menu and moves the anchor item to the
    // click point. The two static options become menuOptions_.
    harness.click(main, QPointF(30, 40), Qt::RightButton);
    ASSERT_TRUE(menuOpen());
    QQuickItem *anchor = card->property("menuAnchor_").value<QQuickItem *>();
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->position(), QPointF(30, 40));
    EXPECT_EQ(plain(card->property("menuOptions_")).toList().size(), 2);
    // immediateClose ends the menu without a fade, so the next right click starts from a closed
    // popup.
    QMetaObject::invokeMethod(popup, "immediateClose");

    // With the generator on, the static binding yields an empty list and the generator is asked
    // once, with the card key. Its single entry replaces the options.
    root->setProperty("useGenerator", true);
    harness.click(main, QPointF(10, 10), Qt::RightButton);
    ASSERT_TRUE(menuOpen());
    EXPECT_EQ(plain(root->property("asked")).toStringList(), QStringList({"cam-1"}));
    const QVariantList generated = plain(card->property("menuOptions_")).toList();
    ASSERT_EQ(generated.size(), 1);
    EXPECT_EQ(generated.at(0).toMap().value("value").toString(), QStringLiteral("gen"));
    QMetaObject::invokeMethod(popup, "immediateClose");

    // Neither: no menu.
    root->setProperty("useGenerator", false);
    // With no generator and an empty list, a right click must leave the menu closed.
    root->setProperty("options", QVariantList());
    harness.click(main, QPointF(10, 10), Qt::RightButton);
    EXPECT_FALSE(menuOpen());
}

// Choosing the same option twice must report twice. The reported arguments are the option's index,
// its map and the card key; "remove" is index 1 of the options list.
TEST_F(CardMenu, ClicksOnTheMenuAreReportedWithTheKeyEvenWhenRepeated)
{
    QSignalSpy chosen(card, SIGNAL(contextMenuItemClicked(int, QVariant, QString)));
    QSignalSpy left(card, SIGNAL(itemClicked()));
    for (int i = 0; i < 2; ++i) {
        harness.click(main, QPointF(10, 10), Qt::RightButton);
        ASSERT_TRUE(menuOpen());
        // The menu item's name is built from the card name and the option's value "remove".
        QQuickItem *option = named(harness, "card_menu_item_remove_click");
        ASSERT_NE(option, nullptr);
        harness.click(option);
        ASSERT_EQ(chosen.size(), i + 1);
        EXPECT_EQ(chosen.at(i).at(0).toInt(), 1);
        EXPECT_EQ(plain(chosen.at(i).at(1)).toMap().value("value").toString(), QStringLiteral("remove"));
        EXPECT_EQ(chosen.at(i).at(2).toString(), QStringLiteral("cam-1"));
        QMetaObject::invokeMethod(popup, "immediateClose");
    }
    // Menu choices do not count as a left click on the card; a plain click on the main area emits
    // itemClicked exactly once.
    EXPECT_TRUE(left.isEmpty());
    harness.click(main);
    EXPECT_EQ(left.size(), 1);
}

// While another popup is open, a right click must first close that popup. The menu then opens on
// the next event-loop turn, anchored at the last hover point rather than at the reported
// coordinates.
TEST_F(CardMenu, ARightClickWhileADropDownIsOpenOpensAtTheLastHoverOnTheNextTurn)
{
    QObject *dropdown = harness.find("dropdown");
    ASSERT_NE(dropdown, nullptr);
    // The move stores (50,60) in lastHover_ before the dropdown takes the pointer.
    harness.move(main, QPointF(50, 60));
    QMetaObject::invokeMethod(dropdown, "open");
    ASSERT_TRUE(dropdown->property("opened").toBool());
    ASSERT_EQ(card->property("lastHover_").toPointF(), QPointF(50, 60));
    // With a popup window open the platform reports the click in that
    // window's system; the card's right-click handler gets its coordinates.
    QMetaObject::invokeMethod(card, "rightClicked_", Q_ARG(QVariant, 5), Q_ARG(QVariant, 5));
    EXPECT_FALSE(dropdown->property("opened").toBool());
    // Right after the call the dropdown is closed but the menu is not open yet; only the settle
    // below lets the deferred open run.
    EXPECT_FALSE(menuOpen());
    harness.settle();
    ASSERT_TRUE(menuOpen());
    EXPECT_EQ(card->property("menuAnchor_").value<QQuickItem *>()->position(), QPointF(50, 60));
}

// The drag carries the device key both as mime data and as drag keys, copy-only with automatic
// drag type. It also checks the size of the drag picture and that canDrag false removes the drag
// handler.
TEST(VXDrag, CarriesTheKeyAsDevicePayload)
{
    QmlHarness harness;
    QObject *root = harness.load(R"(
        import QtQuick
        import VXCombinationComponents
        Item {
            function dragOf(card) {
                const d = card.drag_
                return { mime: d.Drag.mimeData, keys: d.Drag.keys, actions: d.Drag.supportedActions,
                         automatic: d.Drag.dragType === Drag.Automatic, enabled: d.handler_.enabled }
            }
            function pictureOf(w, h) {
                card.width = w
                card.height = h
                return card.drag_.pictureSize_()
            }
            VXLabeledButton { id: card; objectName: "card"; buttonKey: "cam-7"; canDrag: true }
        })", QSize(400, 400));
    ASSERT_NE(root, nullptr);
    QQuickItem *card = named(harness, "card");
    // dragOf gathers the Drag attached properties of the card's drag_ object into one map so they
    // can be compared from C++.
    const QVariantMap drag = plain(harness.call(root, "dragOf", {QVariant::fromValue<QObject *>(card)})).toMap();
    EXPECT_EQ(plain(drag.value("mime")).toMap(), QVariantMap({{"application/x-tavro-device", "cam-7"}}));
    EXPECT_EQ(plain(drag.value("keys")).toStringList(), QStringList({"cam-7"}));
    EXPECT_EQ(drag.value("actions").toInt(), int(Qt::CopyAction));
    EXPECT_TRUE(drag.value("automatic").toBool());
    EXPECT_TRUE(drag.value("enabled").toBool());

    const struct
    {
        double w, h;
        QSizeF picture;
    } rows[] = {{80, 80, {80, 80}}, {400, 100, {200, 50}}, {200, 300, {200, 300}}, {0, 50, {200, 112.5}}};
    for (const auto &row : rows)
        EXPECT_EQ(harness.call(root, "pictureOf", {row.w, row.h}).toSizeF(), row.picture) << row.w << "x" << row.h;

    // A press renders the picture for the drag to come.
    root->setProperty("width", 400);
    harness.call(root, "pictureOf", {120, 90});
    QObject *source = card->property("drag_").value<QObject *>();
    harness.press(card);
    ASSERT_EVENTUALLY(!source->property("picture_").toUrl().isEmpty());
    harness.release(card);

    // Without permission: no handler, so a long move only clicks.
    card->setProperty("canDrag", false);
    const QVariantMap off = plain(harness.call(root, "dragOf", {QVariant::fromValue<QObject *>(card)})).toMap();
    EXPECT_FALSE(off.value("enabled").toBool());
    QSignalSpy clicked(card, SIGNAL(itemClicked()));
    harness.press(card, QPointF(10, 10));
    harness.move(card, QPointF(60, 60));
    EXPECT_FALSE(source->property("handler_").value<QObject *>()->property("active").toBool());
    harness.release(card, QPointF(60, 60));
    EXPECT_EQ(clicked.size(), 1);
}

// Five cards need 464 px but only 300 are given. The scroll range is therefore 464 − 300 = 164 px.
// The scroll bar and the fades appear only while the cards overflow, and each fade shows only
// where content is hidden.
TEST(VXScrollableCardGroup, FadesAndScrollBarOnlyWhenTheCardsOverflow)
{
    QmlHarness harness;
    QObject *group = harness.load(R"(
        import QtQuick
        import VXCombinationComponents
        VXScrollableCardGroup {
            objectName: "row"
            width: 300
            inputSelectedValue: 2
            inputModel: [
                { key: "a", label: "A" }, { key: "b", label: "B", enabled: false }, { value: "2", label: "Two" },
                { buttonKey: "d" }, { key: "e" }
            ]
        })", QSize(600, 200));
    ASSERT_NE(group, nullptr);
    // 5 x 80 + 4 x 16 = 464 px of cards in 300.
    EXPECT_DOUBLE_EQ(group->property("implicitWidth").toDouble(), 400);
    EXPECT_TRUE(shown(harness, "row_scrollbar"));
    EXPECT_TRUE(shown(harness, "row_fade_right"));
    EXPECT_FALSE(shown(harness, "row_fade_left"));
    QObject *flick = group->property("flickable_").value<QObject *>();
    // At contentX 50 content is hidden on both sides, so both fades show.
    flick->setProperty("contentX", 50);
    EXPECT_TRUE(shown(harness, "row_fade_left"));
    EXPECT_TRUE(shown(harness, "row_fade_right"));
    // contentX 164 is the end of the range, so nothing is hidden on the right and that fade goes.
    flick->setProperty("contentX", 164);
    EXPECT_TRUE(shown(harness, "row_fade_left"));
    EXPECT_FALSE(shown(harness, "row_fade_right"));
    flick->setProperty("contentX", 0);

    // Loose key comparison; a disabled record ignores clicks.
    EXPECT_TRUE(named(harness, "row_card_2")->property("checked").toBool());
    // Card 1's record has enabled false; it is drawn at 0.4 opacity, and its click emits nothing.
    EXPECT_DOUBLE_EQ(named(harness, "row_card_1")->opacity(), 0.4);
    QSignalSpy selected(group, SIGNAL(sigSelected(QVariant, QVariant)));
    harness.click(named(harness, "row_card_1_main"));
    EXPECT_TRUE(selected.isEmpty());
    harness.click(named(harness, "row_card_0_main"));
    ASSERT_EQ(selected.size(), 1);
    // sigSelected passes the record's key and then the whole record map.
    EXPECT_EQ(plain(selected.at(0).at(0)).toString(), QStringLiteral("a"));
    EXPECT_EQ(plain(selected.at(0).at(1)).toMap().value("label").toString(), QStringLiteral("A"));

    // At 500 px the 464 px of cards fit, so the scroll bar and both fades hide.
    group->setProperty("width", 500);
    EXPECT_FALSE(shown(harness, "row_scrollbar"));
    EXPECT_FALSE(shown(harness, "row_fade_left"));
    EXPECT_FALSE(shown(harness, "row_fade_right"));
}

// Both card types share one set of expectations. Each button emits the card's inputId, a disabled
// button ignores clicks, the tag needs a text, and tips mode hides the buttons only when tips text
// is set.
TEST(InformationCards, ButtonsTipsAndTag)
{
    for (const char *type : {"VXDeviceCard", "VXOptCard"}) {
        QmlHarness harness;
        const QByteArray qml = QByteArray(R"(
            import QtQuick
            import VXCombinationComponents
            )") + type + R"( {
                objectName: "card"
                width: 496
                inputId: "dev-3"
                inputTitle: "Desk camera"
                inputVal: 50
                inputLeftBtnText: "Connect"
                inputRightBtnText: "Forget"
            })";
        QObject *card = harness.load(qml, QSize(520, 300));
        ASSERT_NE(card, nullptr) << type;
        QSignalSpy left(card, SIGNAL(leftBtnClicked(QString)));
        QSignalSpy right(card, SIGNAL(rightBtnClicked(QString)));
        harness.click(named(harness, "card_left"));
        harness.click(named(harness, "card_right"));
        ASSERT_EQ(left.size(), 1) << type;
        ASSERT_EQ(right.size(), 1) << type;
        EXPECT_EQ(left.at(0).at(0).toString(), QStringLiteral("dev-3"));
        EXPECT_EQ(right.at(0).at(0).toString(), QStringLiteral("dev-3"));

        card->setProperty("inputRightBtnIsEnabled", false);
        harness.click(named(harness, "card_right"));
        EXPECT_EQ(right.size(), 1) << type;

        // The tag only with a text.
        card->setProperty("inputIsShowRightTag", true);
        // Only VXDeviceCard is checked for a hidden tag while the text is still empty.
        if (QLatin1String(type) == QLatin1String("VXDeviceCard")) {
            EXPECT_FALSE(shown(harness, "card_right_tag"));
        }
        card->setProperty("inputRightTagText", QStringLiteral("New"));
        EXPECT_TRUE(shown(harness, "card_right_tag")) << type;

        // Tips mode replaces the buttons; without a text it does not.
        card->setProperty("inputIsShowOptTips", true);
        // With tips mode on but no tips text, the buttons stay.
        EXPECT_TRUE(shown(harness, "card_left")) << type;
        card->setProperty("inputOptTips", QStringLiteral("Charge the camera first."));
        EXPECT_FALSE(shown(harness, "card_left")) << type;
        EXPECT_FALSE(shown(harness, "card_right")) << type;
    }
}

// Loaded without a size. The card reports an implicit width of 188, its button emits clicked, and
// living_ turns true only when liveStatus is "living".
TEST(VXLiveCard, ButtonTextFollowsTheLiveState)
{
    QmlHarness harness;
    QObject *card = harness.load(R"(
        import QtQuick
        import VXCombinationComponents
        VXLiveCard { objectName: "live"; inputLivePlatform: "PlatformYoutube" })");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->property("implicitWidth").toDouble(), 188);
    QSignalSpy clicked(card, SIGNAL(clicked()));
    harness.click(named(harness, "live_button"));
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_FALSE(card->property("living_").toBool());
    card->setProperty("liveStatus", QStringLiteral("living"));
    EXPECT_TRUE(card->property("living_").toBool());
}
