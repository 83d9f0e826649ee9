/*
 * Tests three QML singletons that host transient items. VXDialogManager reparents pushed dialogs
 * into a container with an overlay below each one, and shows the container only while a dialog is
 * open. VXMessageManager moves message items into a column in push order. VXPopupManager keeps a
 * stack that dismissLast and dismissLastImmediate close from the top. Each test loads a small
 * scene of named items, looks the singleton up through the harness and drives it only through its
 * QML functions. Results are read from child order, visibility and the manager's properties.
 */
#include "UiTestSupport.h"

#include "support/LogCapture.h"
#include "support/QmlHarness.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using tavro::test::LogCapture;
using tavro::test::plain;
using tavro::test::QmlHarness;

namespace {

// Wraps an object pointer so harness.call can pass it as a QML argument. A null pointer is passed
// as well, for the null-handling checks.
QVariant objectArg(QObject *object)
{
    return QVariant::fromValue(object);
}

// Object names of the item's children, overlays (unnamed) as "overlay".
QStringList childNames(QQuickItem *item)
{
    // Every item the scenes declare is named, so an unnamed child can only have been added by the
    // manager. It is reported as overlay, giving lists in stacking order such as {overlay, first}.
    QStringList names;
    for (QQuickItem *child : item->childItems())
        names.append(child->objectName().isEmpty() ? QStringLiteral("overlay") : child->objectName());
    return names;
}

class DialogHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // main is the container and both containers start hidden. The two dialogs start as
        // children of the root, outside any container.
        harness.load(R"(
            import QtQuick
            import Singleton
            Item {
                Item { objectName: "main"; id: main; anchors.fill: parent; visible: false }
                Item { objectName: "mini"; anchors.fill: parent; visible: false }
                Rectangle { objectName: "first"; width: 100; height: 80 }
                Rectangle { objectName: "second"; width: 100; height: 80 }
                Component.onCompleted: VXDialogManager.container = main
            })");
        manager = harness.singleton("Singleton", "VXDialogManager");
        ASSERT_NE(manager, nullptr);
        main = harness.item(QStringLiteral("main"));
        mini = harness.item(QStringLiteral("mini"));
    }

    void push(const char *name) { harness.call(manager, "push", {objectArg(harness.find(QString::fromLatin1(name)))}); }
    void pop(const char *name) { harness.call(manager, "pop", {objectArg(harness.find(QString::fromLatin1(name)))}); }
    // dialogCount_ is the manager's count of open dialogs.
    int count() const { return manager->property("dialogCount_").toInt(); }

    QmlHarness harness;
    QObject *manager = nullptr;
    QQuickItem *main = nullptr;
    QQuickItem *mini = nullptr;
};

} // namespace

TEST_F(DialogHost, PushListsADialogOnceAboveItsOverlay)
{
    push("first");
    // A second push of the same dialog neither raises the count nor adds an overlay.
    push("first");
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(childNames(main), QStringList({"overlay", "first"}));
    EXPECT_EQ(plain(manager->property("overlayList_")).toList().size(), 1);

    // A dialog that already sits in the container still ends above its
    // overlay.
    harness.find(QStringLiteral("second"))->setProperty("parent", QVariant::fromValue(main));
    // second is already a child of main, yet it still gets its own overlay directly below it.
    push("second");
    EXPECT_EQ(childNames(main), QStringList({"overlay", "first", "overlay", "second"}));
}

TEST_F(DialogHost, PopIsIdempotentAndTheCountNeverFallsBelowZero)
{
    push("first");
    // Popping a dialog that was never pushed changes nothing.
    pop("second");
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(main->isVisible());

    pop("first");
    // A repeated pop leaves the count at 0. The last real pop hides the container, removes the
    // overlays and unparents the dialog.
    pop("first");
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(childNames(main).isEmpty());
    EXPECT_EQ(harness.find(QStringLiteral("first"))->property("parent").value<QObject *>(), nullptr);
}

TEST_F(DialogHost, NothingIsPushedWithoutAContainer)
{
    // Without a container, push does nothing and the count stays 0.
    manager->setProperty("container", QVariant::fromValue<QQuickItem *>(nullptr));
    push("first");
    EXPECT_EQ(count(), 0);
}

TEST_F(DialogHost, MoveToContainerKeepsEachOverlayBelowItsDialog)
{
    push("first");
    push("second");
    // Overlays and dialogs move together in their order. The old container is hidden and the new
    // one is shown.
    harness.call(manager, "moveToContainer", {objectArg(mini)});
    EXPECT_EQ(childNames(mini), QStringList({"overlay", "first", "overlay", "second"}));
    EXPECT_TRUE(childNames(main).isEmpty());
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(mini->isVisible());

    // Null and the current container are ignored.
    harness.call(manager, "moveToContainer", {objectArg(nullptr)});
    // Null and the current container leave the four children where they are.
    harness.call(manager, "moveToContainer", {objectArg(mini)});
    EXPECT_EQ(manager->property("container").value<QObject *>(), mini);
    EXPECT_EQ(childNames(mini).size(), 4);

    // Without open dialogs the new container stays hidden.
    pop("first");
    pop("second");
    // With no dialogs open, the new container stays hidden.
    harness.call(manager, "moveToContainer", {objectArg(main)});
    EXPECT_FALSE(main->isVisible());
}

TEST(MessageHost, MoveToColumnKeepsTheOrder)
{
    QmlHarness harness;
    harness.load(R"(
        import QtQuick
        import Singleton
        Item {
            Column { objectName: "main"; id: main }
            Column { objectName: "mini" }
            Rectangle { objectName: "a"; width: 10; height: 10 }
            Rectangle { objectName: "b"; width: 20; height: 10 }
            Rectangle { objectName: "c"; width: 30; height: 10 }
            Component.onCompleted: VXMessageManager.column = main
        })");
    QObject *manager = harness.singleton("Singleton", "VXMessageManager");
    ASSERT_NE(manager, nullptr);
    // Captures debug output from here on, so the counts below cover only these pushes.
    LogCapture log;
    for (const char *name : {"a", "b", "c"})
        harness.call(manager, "push", {objectArg(harness.find(QString::fromLatin1(name)))});
    harness.settle();
    // One push line reports c's 30 by 10 size, and there is one laid-out line for each of the
    // three items.
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("[VXMessageManager] push, item size: 30 x 10")), 1);
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("[VXMessageManager] laid out, item size:")), 3);

    QQuickItem *mini = harness.item(QStringLiteral("mini"));
    // Moving to another column keeps the push order a, b, c and empties the old column.
    harness.call(manager, "moveToColumn", {objectArg(mini)});
    EXPECT_EQ(childNames(mini), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(childNames(harness.item(QStringLiteral("main"))).isEmpty());

    harness.call(manager, "moveToColumn", {objectArg(nullptr)});
    EXPECT_EQ(manager->property("column").value<QObject *>(), mini);
    // Popping b removes only b.
    harness.call(manager, "pop", {objectArg(harness.find(QStringLiteral("b")))});
    EXPECT_EQ(childNames(mini), QStringList({"a", "c"}));
}

TEST(PopupHost, DismissingTakesTheTopEntry)
{
    QmlHarness harness;
    // faded has only close(). instant has immediateClose(), which also removes itself from the
    // manager. plain has neither. The root's closed array records which functions ran, in call
    // order.
    harness.load(R"(
        import QtQuick
        import VXSingleton
        Item {
            property var closed: []
            QtObject { objectName: "faded"; function close() { closed = closed.concat(["faded"]) } }
            QtObject { objectName: "plain" }
            QtObject {
                id: instant
                objectName: "instant"
                function immediateClose() { closed = closed.concat(["instant"]); VXPopupManager.remove(instant) }
            }
        })");
    QObject *manager = harness.singleton("VXSingleton", "VXPopupManager");
    ASSERT_NE(manager, nullptr);
    // Reads popupStack bottom to top, naming any entry whose object is gone as null.
    const auto stack = [&] {
        QStringList names;
        for (const QVariant &entry : plain(manager->property("popupStack")).toList()) {
            QObject *object = entry.value<QObject *>();
            names.append(object ? object->objectName() : QStringLiteral("null"));
        }
        return names;
    };
    const auto closed = [&] { return plain(harness.rootItem()->property("closed")).toStringList(); };
    const auto push = [&](QObject *object) { harness.call(manager, "push", {objectArg(object)}); };

    // Nothing happens on an empty stack.
    harness.call(manager, "dismissLast");
    harness.call(manager, "dismissLastImmediate");

    push(harness.find(QStringLiteral("plain")));
    push(harness.find(QStringLiteral("faded")));
    push(harness.find(QStringLiteral("instant")));
    // The top entry, instant, gets immediateClose, which removes it.
    harness.call(manager, "dismissLastImmediate");
    EXPECT_EQ(stack(), QStringList({"plain", "faded"}));
    // faded's close() does not remove itself, yet the stack loses it, so dismissLast takes the
    // entry off the stack as well. closed shows instant and then faded.
    harness.call(manager, "dismissLast");
    EXPECT_EQ(stack(), QStringList({"plain"}));
    EXPECT_EQ(closed(), QStringList({"instant", "faded"}));
    // Entries without the functions are simply removed.
    push(harness.find(QStringLiteral("plain")));
    // Neither call finds a function on plain, and the stack ends empty.
    harness.call(manager, "dismissLastImmediate");
    harness.call(manager, "dismissLast");
    EXPECT_TRUE(stack().isEmpty());

    // A popup destroyed while listed.
    auto *gone = new QObject;
    gone->setObjectName(QStringLiteral("gone"));
    push(harness.find(QStringLiteral("faded")));
    push(gone);
    delete gone;
    // An entry whose object was destroyed is removed without any call, leaving faded.
    harness.call(manager, "dismissLastImmediate");
    EXPECT_EQ(stack(), QStringList({"faded"}));
    push(gone = new QObject);
    delete gone;
    harness.call(manager, "dismissLast");
    EXPECT_EQ(stack(), QStringList({"faded"}));
    // remove takes a listed entry off directly, whether or not it is on top.
    harness.call(manager, "remove", {objectArg(harness.find(QStringLiteral("faded")))});
    EXPECT_TRUE(stack().isEmpty());
}
