/*
 * Tests the dialog, simple dialog, toast and gallery overlays in a QML harness. Each component is
 * loaded inside a host that provides the dialog layer and the toast column, and registers them
 * with VXDialogManager and VXMessageManager. The Dialog fixture loads one VXDialog and finds the
 * dialog, the layer and the dialog manager. Its open, close and click helpers call into the QML
 * and then settle, so every check sees finished bindings and animations. The Toast fixture loads
 * one VXMessage and compares its icon and text colour with paths from VXFwRes and colours from
 * VXTheme. The gallery test runs the demo's main window over real view models.
 */
#include "ItemLookup.h"
#include "UiTestSupport.h"

#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/global/VXSwitchViewModel.h"

#include "support/QmlHarness.h"

#include <QElapsedTimer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tavro::test::argb;
using tavro::test::plain;
using tavro::test::QmlHarness;

namespace {

// The hosts the main window gives: a full-size dialog layer at z 500 and a
// toast column, registered with their managers.
QByteArray hosted(const char *body)
{
    // The body is spliced inside the root Item and the closing brace comes after a newline, so the
    // body must be balanced QML members such as child objects or functions. The layer starts
    // hidden; the dialog tests expect it to show only while a dialog is open.
    return QByteArray(R"(
        import QtQuick
        import Theme
        import Singleton
        import VXBasicComponents
        Item {
            id: host
            Item { id: layer; objectName: "dialogLayer"; anchors.fill: parent; z: 500; visible: false }
            Column { id: toasts; objectName: "toastColumn"; y: 64; spacing: 16; z: 600
                     anchors.horizontalCenter: parent.horizontalCenter }
            Component.onCompleted: { VXDialogManager.container = layer; VXMessageManager.column = toasts }
        )") + body + "\n}";
}

class Dialog : public ::testing::Test
{
protected:
    // The properties text goes inside the VXDialog object, after inputContent, so it may hold
    // assignments or child objects separated by semicolons, such as "width: 400; height: 300".
    // toggleAsync sits on the root item so a test can flip inputIsAsyncMode through harness.call.
    void load(const char *properties = "")
    {
        const QByteArray body = QByteArray(R"(
            VXDialog {
                id: dialog
                objectName: "dialog"
                title: "A title"
                inputContent: "Some content"
                )") + properties + R"(
            }
            TextInput { objectName: "field"; width: 100; height: 20 }
            function toggleAsync() { dialog.inputIsAsyncMode = !dialog.inputIsAsyncMode }
        )";
        // An 800 x 600 host. The simple-dialog test derives its expected centred x from this
        // width.
        ASSERT_NE(harness.load(hosted(body.constData()), QSize(800, 600)), nullptr);
        dialog = qobject_cast<QQuickItem *>(harness.find(QStringLiteral("dialog")));
        layer = harness.item(QStringLiteral("dialogLayer"));
        // The manager's dialogCount_ is read as the number of open dialogs: 1 after an open, 0
        // after the close.
        manager = harness.singleton("Singleton", "VXDialogManager");
        ASSERT_NE(dialog, nullptr);
    }

    // The comma runs the QML method first and settles second, so visibility, parenting and the
    // layer's state are final when the caller checks them.
    void open() { QMetaObject::invokeMethod(dialog, "open"), harness.settle(); }
    void close() { QMetaObject::invokeMethod(dialog, "close"), harness.settle(); }
    // The dialog's own open flag, which is separate from visibility. In asynchronous mode it stays
    // true after a confirm until the owner closes the dialog.
    bool isOpen() const { return dialog->property("inputIsOpen").toBool(); }
    // Header and footer buttons are found as "dialog_" plus the suffix; for example "confirm"
    // gives "dialog_confirm".
    void click(const char *suffix) { harness.click(harness.item(QStringLiteral("dialog_") + QLatin1String(suffix))); }

    QmlHarness harness;
    QQuickItem *dialog = nullptr;
    QQuickItem *layer = nullptr;
    QObject *manager = nullptr;
};

} // namespace

// Opening moves the dialog into the host's layer and shows the layer. With no width given, the
// dialog's width is its implicit width.
TEST_F(Dialog, OpenAndCloseGoThroughTheHost)
{
    load();
    EXPECT_FALSE(dialog->isVisible());
    open();
    EXPECT_TRUE(isOpen());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parentItem(), layer);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(manager->property("dialogCount_").toInt(), 1);
    // Its natural size.
    EXPECT_GT(dialog->width(), 0);
    EXPECT_EQ(dialog->width(), dialog->implicitWidth());

    // Loading is set just before the close to show that closing clears it.
    dialog->setProperty("inputIsConfirmLoading", true);
    close();
    EXPECT_FALSE(isOpen());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->property("inputIsConfirmLoading").toBool());
    EXPECT_EQ(manager->property("dialogCount_").toInt(), 0);
    EXPECT_FALSE(layer->isVisible());
}

TEST_F(Dialog, ButtonsEmitAndCloseByMode)
{
    load();
    QSignalSpy confirmed(dialog, SIGNAL(outputConfirmed()));
    QSignalSpy cancelled(dialog, SIGNAL(outputCancelled()));

    // Default mode: confirm emits and closes; cancel and the close button
    // emit outputCancelled and close.
    for (const char *button : {"confirm", "cancel", "close"}) {
        // Three rounds, one per button. Confirm adds one to outputConfirmed; cancel and the close
        // button each add one to outputCancelled, giving the counts 1 and 2 below.
        open();
        click(button);
        EXPECT_FALSE(isOpen()) << button;
    }
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(cancelled.count(), 2);

    // Asynchronous mode: confirm only emits; the owner's close hides it and
    // clears the loading state.
    harness.call(harness.rootItem(), "toggleAsync");
    // toggleAsync has just flipped inputIsAsyncMode from its default to true. A second call would
    // flip it back.
    open();
    click("confirm");
    EXPECT_EQ(confirmed.count(), 2);
    EXPECT_TRUE(isOpen());
    dialog->setProperty("inputIsConfirmLoading", true);
    // While loading, the confirm button is disabled, so a second confirm cannot be sent.
    EXPECT_FALSE(harness.item(QStringLiteral("dialog_confirm"))->isEnabled());
    close();
    EXPECT_FALSE(isOpen());
    EXPECT_FALSE(dialog->property("inputIsConfirmLoading").toBool());
}

TEST_F(Dialog, AutoCloseRunsFromShowingAndHidingStopsIt)
{
    // A one-minute delay keeps the timer from firing in the first part, so only its running state
    // is checked. plain() unwraps the variant before it is read as a QObject.
    load("inputAutoCloseDelay: 60000");
    QObject *timer = plain(dialog->property("autoCloseTimer_")).value<QObject *>();
    ASSERT_NE(timer, nullptr);
    open();
    EXPECT_TRUE(timer->property("running").toBool());
    close();
    EXPECT_FALSE(timer->property("running").toBool());

    // A 1 ms delay: the dialog must close by itself within the five-second wait and take its count
    // back to zero.
    dialog->setProperty("inputAutoCloseDelay", 1);
    open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen(); }, 5000));
    EXPECT_EQ(manager->property("dialogCount_").toInt(), 0);

    // Without a delay nothing runs.
    dialog->setProperty("inputAutoCloseDelay", 0);
    open();
    EXPECT_FALSE(timer->property("running").toBool());
}

TEST_F(Dialog, ABlankClickClosesOnlyWhenAsked)
{
    load("width: 400; height: 300");
    open();
    // The point 8 px in from the left edge at mid-height of the 400 x 300 dialog. The dialog is
    // clicked there twice, and only the second click, made after inputCloseOnOverlayClick is set,
    // closes it.
    const QPointF blank(8, 150);
    harness.click(dialog, blank);
    EXPECT_TRUE(isOpen());
    dialog->setProperty("inputCloseOnOverlayClick", true);
    harness.click(dialog, blank);
    EXPECT_FALSE(isOpen());
}

TEST_F(Dialog, ABlankPressTakesTheFocusFromAFieldWhenAsked)
{
    // The inner TextInput is a child of the dialog at (100, 100), 100 x 20, so the blank point at
    // (8, 150) lies outside it.
    load("width: 400; height: 300; TextInput { objectName: \"inner\"; x: 100; y: 100; width: 100; height: 20 }");
    open();
    QQuickItem *field = harness.item(QStringLiteral("inner"));
    ASSERT_NE(field, nullptr);
    const QPointF blank(8, 150);

    field->forceActiveFocus();
    harness.click(dialog, blank);
    EXPECT_TRUE(field->hasActiveFocus());

    dialog->setProperty("inputBlurOnBlankPress", true);
    harness.click(dialog, blank);
    // With inputBlurOnBlankPress set, the blank press moves active focus from the field to the
    // dialog itself.
    EXPECT_FALSE(field->hasActiveFocus());
    EXPECT_TRUE(dialog->hasActiveFocus());
    // The press goes on: a press on the field still focuses it.
    harness.click(field);
    EXPECT_TRUE(field->hasActiveFocus());
}

TEST_F(Dialog, TheTitleElidesBeforeTheHeaderButtons)
{
    load("width: 300; inputTitle: \"A very long title that cannot possibly fit between the two header buttons\"; "
         "inputIsShowBack: true");
    open();
    QQuickItem *title = harness.item(QStringLiteral("dialog_title"));
    QQuickItem *back = harness.item(QStringLiteral("dialog_back"));
    QQuickItem *closeButton = harness.item(QStringLiteral("dialog_close"));
    ASSERT_TRUE(title && back && closeButton);
    EXPECT_TRUE(title->property("truncated").toBool());
    // The title gets the width left after 16 px padding on both sides and each header button plus
    // an 8 px gap. For example, with 24 px buttons: 300 - 32 - 32 - 32 = 204.
    EXPECT_DOUBLE_EQ(title->width(), 300 - 2 * 16 - (back->width() + 8) - (closeButton->width() + 8));
    const double left = title->mapToItem(dialog, QPointF(0, 0)).x();
    EXPECT_GE(left, back->mapToItem(dialog, QPointF(back->width(), 0)).x());
    EXPECT_LE(left + title->width(), closeButton->mapToItem(dialog, QPointF(0, 0)).x());

    // A short title keeps its width.
    dialog->setProperty("inputTitle", QStringLiteral("Short"));
    // The settle lets the elide and width bindings follow the new title before they are read.
    harness.settle();
    EXPECT_FALSE(title->property("truncated").toBool());
    EXPECT_DOUBLE_EQ(title->width(), title->implicitWidth());
}

// A closed dialog makes no shadow effect, which would cost a page that
// holds it its start; an open one has its frame's shadow, through a close
// and a second open.
TEST_F(Dialog, HasItsShadowOnlyWhileItShows)
{
    load("width: 300; height: 200");
    QQuickItem *frame = nullptr;
    // Types defined in QML get a generated suffix on their meta-object class name, so the frame is
    // matched by prefix. If several children match, the last one is kept.
    for (QQuickItem *child : dialog->childItems()) {
        if (QByteArray(child->metaObject()->className()).startsWith("VXShadowRectangle"))
            frame = child;
    }
    ASSERT_NE(frame, nullptr);
    // layer.enabled is a grouped property, so QObject::property cannot reach it; QQmlProperty
    // reads it by its dotted name.
    const auto layered = [frame] { return QQmlProperty::read(frame, QStringLiteral("layer.enabled")).toBool(); };
    EXPECT_FALSE(layered());

    // Two rounds show that the shadow comes back on a second open, not just the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        open();
        EXPECT_TRUE(layered());
        close();
        EXPECT_FALSE(layered());
    }
}

TEST(SimpleDialog, IsAFixedWidthDialogCentredInItsHost)
{
    QmlHarness harness;
    ASSERT_NE(harness.load(hosted(R"(
        VXSimpleDialog { objectName: "dialog"; inputContent: "Delete it?" }
    )"), QSize(800, 600)), nullptr);
    QQuickItem *dialog = harness.item(QStringLiteral("dialog"));
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "open");
    harness.settle();
    // A fixed 440 px width centred in the 800 px host gives x = (800 - 440) / 2 = 180.
    EXPECT_EQ(dialog->width(), 440);
    EXPECT_EQ(dialog->x(), (800 - 440) / 2);
    for (const char *button : {"dialog_cancel", "dialog_confirm"})
        EXPECT_EQ(harness.item(QString::fromLatin1(button))->size(), QSizeF(80, 36)) << button;
    // The header close icon is drawn at 16 px.
    EXPECT_EQ(harness.item(QStringLiteral("dialog_close"))->property("inputIconSize").toInt(), 16);
}

namespace {

class Toast : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The toast's text property is set under the name the component declares.
        ASSERT_NE(harness.load(hosted(R"(
            VXMessage { objectName: "toast"; intputText: "Saved" }
        )"), QSize(800, 600)), nullptr);
        toast = harness.item(QStringLiteral("toast"));
        column = harness.item(QStringLiteral("toastColumn"));
        theme = harness.singleton("Theme", "VXTheme");
        ASSERT_TRUE(toast && column && theme);
    }

    QString iconOf() const
    {
        // The icon source is compared as a URL string with the resource paths read from VXFwRes.
        return harness.item(QStringLiteral("toast_icon"))->property("source").toUrl().toString();
    }
    QColor textColour() const { return harness.property(QStringLiteral("toast_text"), "color").value<QColor>(); }
    // Reads a named resource path from the VXFwRes singleton of the VXSingleton module, unwrapped
    // to a string.
    QString fwRes(const char *name) { return plain(harness.singleton("VXSingleton", "VXFwRes")->property(name)).toString(); }
    QColor themeColour(const char *name) const { return theme->property(name).value<QColor>(); }

    QmlHarness harness;
    QQuickItem *toast = nullptr;
    QQuickItem *column = nullptr;
    QObject *theme = nullptr;
};

} // namespace

// Info and any unknown type fall back to the success icon and the info colour. Text always takes
// infoColor while inputIsCustomizeTextByType is false, and takes the type's own theme colour once
// it is true.
TEST_F(Toast, IconAndTextColourFollowTheType)
{
    const QString success = fwRes("image_icon_message_message_success_svg");
    const QString warning = fwRes("image_icon_message_message_warning_svg");
    const QString error = fwRes("image_icon_message_message_error_svg");
    const struct
    {
        const char *type;
        QString icon;
        const char *customColour; // with inputIsCustomizeTextByType
    } rows[] = {
        {"Info", success, "infoColor"},       {"Success", success, "successColor"},
        {"Warning", warning, "warningColor"}, {"Error", error, "errorColor"},
        {"Unknown", success, "infoColor"},
    };
    for (const auto &row : rows) {
        toast->setProperty("inputType", QString::fromLatin1(row.type));
        toast->setProperty("inputIsCustomizeTextByType", false);
        // Each property change is settled before the icon or colour bindings are read.
        harness.settle();
        EXPECT_EQ(iconOf(), row.icon) << row.type;
        EXPECT_EQ(argb(textColour()), argb(themeColour("infoColor"))) << row.type;
        toast->setProperty("inputIsCustomizeTextByType", true);
        harness.settle();
        EXPECT_EQ(argb(textColour()), argb(themeColour(row.customColour))) << row.type;
    }
    // A picture of the caller's wins over the type's.
    toast->setProperty("inputIconSource", QStringLiteral("qrc:/res/data/image/icon/tips/tips.svg"));
    EXPECT_EQ(iconOf(), QStringLiteral("qrc:/res/data/image/icon/tips/tips.svg"));
}

TEST_F(Toast, OpeningPutsItInTheColumnAndAgainRestartsTheDelay)
{
    QObject *timer = plain(toast->property("closeTimer_")).value<QObject *>();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(toast->isVisible());
    // The default auto-close delay is 4000 ms.
    EXPECT_EQ(timer->property("interval").toInt(), 4000);

    QMetaObject::invokeMethod(toast, "open");
    harness.settle();
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->parentItem(), column);
    EXPECT_EQ(toast->height(), 48);
    // Once opened, the toast is a child of the column, 48 px tall and centred across the column's
    // width.
    EXPECT_EQ(toast->x(), (column->width() - toast->width()) / 2);
    EXPECT_TRUE(timer->property("running").toBool());

    // A second opening restarts the time: the toast closes a whole delay
    // after it (timers never fire early beyond their coarse 5 %).
    toast->setProperty("inputMsgAutoCloseDelay", 200);
    // Timing: 200 ms delay, a first open, 120 ms wait, then a reopen. If the reopen restarted the
    // timer, the toast closes at least 190 ms after it (200 less a coarse timer's 5 %). Otherwise
    // it would close about 80 ms after the reopen and fail the bound.
    QMetaObject::invokeMethod(toast, "open");
    QTest::qWait(120);
    QElapsedTimer sinceReopen;
    sinceReopen.start();
    QMetaObject::invokeMethod(toast, "open");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toast->isVisible(); }, 5000));
    EXPECT_GE(sinceReopen.elapsed(), 190);
    // After its timed close the toast is taken out of the column and its timer has stopped.
    EXPECT_EQ(toast->parentItem(), nullptr);
    EXPECT_FALSE(timer->property("running").toBool());
}

// The gallery's overlays page as its screenshot shows it: a dialog and an
// open cascader.
TEST(OverlaysGallery, OpensADialogAndACascader)
{
    GlobalViewModel viewModel;
    VXSwitchViewModel switches;
    QmlHarness harness;
    // Context properties must be in place before the main QML loads, because its bindings read
    // them at creation.
    harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &viewModel);
    harness.setContextProperty(QStringLiteral("cppSwitchViewModel"), &switches);
    QObject *gallery = harness.loadUrl(QUrl(QStringLiteral("qrc:/qml/Demo/Main.qml")), QSize(1100, 800));
    ASSERT_NE(gallery, nullptr);
    // The page is chosen by the index of "Overlays" in the gallery's page names; showOverlays then
    // opens the demo dialog and the cascader.
    gallery->setProperty("currentPage", int(plain(gallery->property("pageNames")).toStringList().indexOf("Overlays")));
    gallery->setProperty("showOverlays", true);
    QObject *popup = nullptr;
    // The cascader's popup lives in its own window, so it is searched for below the content item
    // and polled until it reports opened.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        popup = tavro::test::objectBelow(harness.window()->contentItem(), QStringLiteral("demoCascader_popup"));
        return popup && popup->property("opened").toBool();
    }, 5000));
    QQuickItem *dialog = tavro::test::visualItem(QStringLiteral("demoDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("inputIsOpen").toBool());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(tavro::test::visualItem(QStringLiteral("demoCascader_text"))->property("text").toString(),
              QStringLiteral("Vegetable / Root / Carrot"));
    // The popup is closed at once so its window does not outlive the test.
    harness.call(popup, "immediateClose");
}
