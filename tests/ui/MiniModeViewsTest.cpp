// The mini-mode bar, its live popup and its dialog and toast hosts, in
// English, over the real output view models and the real title-bar service.
// The bar is declared inside an item of the harness's window, as the main
// window declares it.

#include "CompositorStandIn.h"
#include "ItemLookup.h"
#include "OutputViewModels.h"
#include "UiTestSupport.h"

#include "app/code/FrameworkWidget/TitleExpandWindow.h"

#include "support/LogCapture.h"
#include "viewmodel/LoadedTranslation.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>
#include <QtQuickTest/quicktest.h>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using tavro::test::LogCapture;
using tavro::test::OutputRequestBed;
using tavro::test::plain;
using tavro::test::QmlHarness;
using tavro::test::visualItem;

namespace {

const QString kServer = QStringLiteral("rtmp://127.0.0.1:1935/live");
// The restore button and its margin: on this platform the button is an item
// at the bar's right end, which keeps room for it.
constexpr int kRestoreRoom = 28 + 16;

// The bar as the main window holds it, with a dialog and a toast that any
// page could open while the bar is shown.
const char *const kHost = R"(
    import QtQuick
    import Singleton
    import VXBasicComponents
    import MiniMode
    Item {
        property alias bar: bar
        property alias dialog: dialog
        property alias toast: toast
        MiniModeWindow { id: bar }
        VXSimpleDialog { id: dialog; objectName: "dialog_sample"; inputContent: "Sample" }
        VXMessage {
            id: toast
            property int clicks: 0
            objectName: "message_sample"; inputType: "Warning"; intputText: "Disk full"
            MouseArea { objectName: "area_message_sample"; anchors.fill: parent; onClicked: toast.clicks++ }
        }
    }
)";

class MiniMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = new TitleExpandWindow(&harness.engine());
        harness.setContextProperty(QStringLiteral("titleExpandWindow"), service);
        harness.setContextProperty(QStringLiteral("displayCompositor"), &compositor);
        models.publishTo(harness);
        translation.emplace(LanguageType::English, &harness.engine());
        // The reminder would be due in the main window.
        global.setProperty("landscapeModeTips", false);
        state = harness.singleton("Singleton", "MiniModeState");
        canvas = harness.singleton("Singleton", "CanvasWindowState");
        ASSERT_NE(state, nullptr);
        ASSERT_NE(canvas, nullptr);
    }

    void TearDown() override
    {
        if (bar)
            bar->hide();
        state->setProperty("miniActive", false);
        canvas->setProperty("detached", false);
        RecordVM::getInstance()->setRecording(false);
        VCameraVM::getInstance()->setRunning(false);
    }

    // Loads the host and shows the bar, in mini mode unless told otherwise.
    void showBar(bool miniActive = true)
    {
        ASSERT_NE(harness.load(kHost, QSize(600, 400)), nullptr);
        bar = qobject_cast<QQuickWindow *>(plain(harness.rootItem()->property("bar")).value<QObject *>());
        ASSERT_NE(bar, nullptr);
        popup = qobject_cast<QQuickWindow *>(plain(bar->property("livePopup")).value<QObject *>());
        ASSERT_NE(popup, nullptr);
        state->setProperty("miniActive", miniActive);
        bar->setPosition(200, 300);
        bar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
        bar->requestActivate();
        EXPECT_TRUE(QTest::qWaitFor([this] { return bar->isActive(); }, 2000));
        settle();
    }

    // Lets the bar lay out: the harness settles only its own window.
    void settle()
    {
        harness.settle();
        if (bar && bar->isExposed() && QQuickTest::qIsPolishScheduled(bar)) {
            EXPECT_TRUE(QQuickTest::qWaitForPolish(bar, 5000));
        }
    }

    QQuickItem *inBar(const QString &name) const { return visualItem(bar->contentItem(), name); }
    QQuickItem *inPopup(const QString &name) const { return visualItem(popup->contentItem(), name); }
    QObject *child(const char *property) const { return plain(bar->property(property)).value<QObject *>(); }
    QQuickWindow *childWindow(const char *property) const { return qobject_cast<QQuickWindow *>(child(property)); }

    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        harness.click(item);
        settle();
    }
    void clickInBar(const char *name) { click(inBar(QString::fromLatin1(name))); }

    void openPopup()
    {
        if (!popup->isVisible())
            clickInBar("btn_mini_live");
        EXPECT_TRUE(popup->isVisible());
    }

    QString tipOf(const char *button) const
    {
        QQuickItem *item = inBar(QString::fromLatin1(button));
        return item ? item->property("inputTipText").toString() : QString();
    }

    LiveItem *addTarget(const QString &name)
    {
        live->customeConfirm(-1, name, kServer, QStringLiteral("key"));
        settle();
        return live->liveList().last();
    }

    static void activate(QWindow *window)
    {
        QWindowSystemInterface::handleWindowActivated(window);
        QWindowSystemInterface::flushWindowSystemEvents();
        QCoreApplication::processEvents();
    }

    // The window's place in screen coordinates.
    static QRect frameOf(const QWindow *window) { return QRect(window->position(), window->size()); }

    // Dialogs and toasts go to the bar's hosts, as Main.qml sends them in
    // mini mode.
    void hostInBar()
    {
        QObject *dialogs = harness.singleton("Singleton", "VXDialogManager");
        QObject *toasts = harness.singleton("Singleton", "VXMessageManager");
        harness.call(dialogs, "moveToContainer", {QVariant::fromValue(child("dialogContainer"))});
        harness.call(toasts, "moveToColumn", {QVariant::fromValue(child("messageColumn"))});
    }
    QObject *sample(const char *property) const
    {
        return plain(harness.rootItem()->property(property)).value<QObject *>();
    }

    // Before the harness, which goes first.
    tavro::test::CompositorStandIn compositor;
    tavro::test::OutputViewModels models;
    OutputRequestBed &bed = models.bed;
    GlobalViewModel &global = models.global;
    std::unique_ptr<AudioVM> &audio = models.audio;
    std::unique_ptr<LiveVM> &live = models.live;
    std::unique_ptr<OutputFlowVM> &flow = models.flow;
    QmlHarness harness;
    TitleExpandWindow *service = nullptr;
    std::optional<tavro::test::Translation> translation;
    QObject *state = nullptr;
    QObject *canvas = nullptr;
    QQuickWindow *bar = nullptr;
    QQuickWindow *popup = nullptr;
};

} // namespace

// Each component loads alone without a warning, its pictures included.
TEST_F(MiniMode, EveryComponentLoads)
{
    for (const char *type : {"MiniActionButton { inputIconSource: VXAppRes2.image_icon_mini_mode_live_svg }",
                             "MiniLivePopup {}", "MiniModeWindow {}"}) {
        SCOPED_TRACE(type);
        EXPECT_NE(harness.load(QByteArrayLiteral("import QtQuick\nimport Singleton\nimport MiniMode\n") + type),
                  nullptr);
    }
}

// Six circles of 56, 16 apart, 16 from the left and 24 from the right of
// the room kept for the restore button; the record button widens by its clock while recording and the window, fixed in
// height, follows the content's width.
TEST_F(MiniMode, TheBarFitsItsButtonsAndWidensWithTheRecordClock)
{
    showBar();
    EXPECT_EQ(bar->transientParent(), nullptr);
    EXPECT_EQ(bar->title(), QString());
    EXPECT_FALSE(bar->flags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(bar->flags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(bar->height(), 100);
    EXPECT_EQ(bar->minimumHeight(), 100);
    EXPECT_EQ(bar->maximumHeight(), 100);
    // No camera is online: the strip and its divider are hidden.
    EXPECT_FALSE(inBar(QStringLiteral("comp_mini_device_strip"))->isVisible());
    EXPECT_FALSE(inBar(QStringLiteral("line_mini_mode_divider"))->isVisible());

    const char *const order[] = {"btn_mini_canvas_window", "btn_mini_vcam", "btn_mini_mute",
                                 "btn_mini_record", "btn_mini_screenshot", "btn_mini_live"};
    for (int i = 0; i < 6; ++i) {
        QQuickItem *button = inBar(QString::fromLatin1(order[i]));
        ASSERT_NE(button, nullptr) << order[i];
        EXPECT_EQ(button->mapToScene(QPointF(0, 0)), QPointF(16 + i * (56 + 16), 22)) << order[i];
        EXPECT_EQ(button->size(), QSizeF(56, 56)) << order[i];
    }
    const int idle = 16 + 6 * 56 + 5 * 16 + 24 + kRestoreRoom;
    EXPECT_EQ(bar->width(), idle);

    QQuickItem *record = inBar(QStringLiteral("btn_mini_record"));
    QQuickItem *clock = inBar(QStringLiteral("btn_mini_record_text"));
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->isVisible());
    flow->setQuickMode(true);
    clickInBar("btn_mini_record");
    ASSERT_TRUE(RecordVM::getInstance()->recording());
    RecordVM::getInstance()->setRecordingDateTime(QStringLiteral("01:02:03"));
    settle();
    EXPECT_TRUE(clock->isVisible());
    EXPECT_EQ(clock->property("text").toString(), QStringLiteral("01:02:03"));
    const qreal widened = 24 + 6 + clock->implicitWidth() + 24;
    EXPECT_DOUBLE_EQ(record->width(), widened);
    for (int width : {bar->width(), bar->minimumWidth(), bar->maximumWidth()})
        EXPECT_EQ(width, idle - 56 + qCeil(widened));
    EXPECT_NEAR(inBar(QStringLiteral("btn_mini_live"))->mapToScene(QPointF(56, 0)).x(),
                bar->width() - kRestoreRoom - 24, 1);

    clickInBar("btn_mini_record");
    EXPECT_FALSE(RecordVM::getInstance()->recording());
    EXPECT_EQ(bar->width(), idle);
    EXPECT_EQ(bar->minimumWidth(), idle);
    EXPECT_EQ(bar->maximumWidth(), idle);
}

// The canvas button asks the canvas state to toggle and shows where the
// canvas is; the mute button negates the master mute; the icons follow.
TEST_F(MiniMode, TheButtonsActOnTheirViewModels)
{
    showBar();
    QSignalSpy toggled(canvas, SIGNAL(toggleRequested()));
    EXPECT_EQ(tipOf("btn_mini_canvas_window"), QStringLiteral("Show"));
    clickInBar("btn_mini_canvas_window");
    EXPECT_EQ(toggled.count(), 1);
    canvas->setProperty("detached", true);
    settle();
    EXPECT_TRUE(inBar(QStringLiteral("btn_mini_canvas_window"))->property("inputActive").toBool());
    EXPECT_EQ(tipOf("btn_mini_canvas_window"), QStringLiteral("Dock"));

    const auto icon = [this](const char *button) {
        return inBar(QString::fromLatin1(button))->property("inputIconSource").toString();
    };
    clickInBar("btn_mini_mute");
    EXPECT_TRUE(audio->masterMute());
    EXPECT_TRUE(icon("btn_mini_mute").endsWith(QLatin1String("/mic_muted.svg")));
    clickInBar("btn_mini_mute");
    EXPECT_FALSE(audio->masterMute());
    EXPECT_TRUE(icon("btn_mini_mute").endsWith(QLatin1String("/mic.svg")));

    EXPECT_TRUE(icon("btn_mini_vcam").endsWith(QLatin1String("/vcam_off.svg")));
    VCameraVM::getInstance()->setRunning(true);
    settle();
    EXPECT_TRUE(icon("btn_mini_vcam").endsWith(QLatin1String("/vcam.svg")));

    const struct
    {
        const char *button;
        const char *tip;
    } tips[] = {{"btn_mini_vcam", "V-Cam"}, {"btn_mini_mute", "Mute/Unmute"},
                {"btn_mini_record", "Screen Recording"}, {"btn_mini_screenshot", "Screenshot"},
                {"btn_mini_live", "Live"}};
    for (const auto &row : tips)
        EXPECT_EQ(tipOf(row.button), QString::fromLatin1(row.tip)) << row.button;
}

// In quick mode the bar's outputs start and stop at once; outside it the
// same clicks would wait for the reminder or the confirmation.
TEST_F(MiniMode, QuickModeStartsAndStopsTheOutputsAtOnce)
{
    showBar();
    LiveItem *target = addTarget(QStringLiteral("Studio"));
    QSignalSpy reminder(flow.get(), &OutputFlowVM::sigLandscapeTipsRequired);
    clickInBar("btn_mini_record");
    EXPECT_EQ(reminder.count(), 1);
    EXPECT_FALSE(RecordVM::getInstance()->recording());

    flow->setQuickMode(true);
    VCameraVM *vcam = VCameraVM::getInstance();
    clickInBar("btn_mini_vcam");
    EXPECT_TRUE(vcam->running());
    clickInBar("btn_mini_vcam");
    EXPECT_FALSE(vcam->running());
    clickInBar("btn_mini_record");
    EXPECT_TRUE(RecordVM::getInstance()->recording());
    openPopup();
    click(inPopup(QStringLiteral("btn_mini_live_toggle_0")));
    EXPECT_TRUE(target->playing());
    EXPECT_EQ(reminder.count(), 1);
    OutputRequestBed::settle();
    EXPECT_TRUE(bed.requests.contains(QStringLiteral("virtual:1")));
    EXPECT_TRUE(bed.requests.contains(QStringLiteral("virtual:0")));
    EXPECT_EQ(bed.requests.filter(QStringLiteral("record:1:")).size(), 1);
}

// The close button restores the main window while in mini mode; quitting,
// or a bar shown outside mini mode, closes.
TEST_F(MiniMode, ClosingRestoresTheMainWindowUnlessTheApplicationQuits)
{
    const struct
    {
        bool miniActive;
        bool quitting;
        bool refused;
    } rows[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "mini " << row.miniActive << " quitting " << row.quitting);
        global.setProperty("appQuitting", row.quitting);
        showBar(row.miniActive);
        QSignalSpy exit(state, SIGNAL(exitRequested()));
        EXPECT_EQ(bar->close(), !row.refused);
        settle();
        EXPECT_EQ(bar->isVisible(), row.refused);
        EXPECT_EQ(exit.count(), row.refused ? 1 : 0);
    }
    global.setProperty("appQuitting", false);
}

// The restore button is an item of the bar, 16 from its right edge and clear
// of the live button, with no window of its own (so no fallback strip
// either); it asks to leave mini mode. The caption follows the theme while the bar shows.
TEST_F(MiniMode, TheRestoreButtonAndTheCaptionTheme)
{
    global.setProperty("themeModeId", 1);
    LogCapture log;
    showBar();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[DarkTitleBar]")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("dark = true")), 1);
    global.setProperty("themeModeId", 0);
    settle();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("dark = false")), 1);

    QObject *overlay = child("titleOverlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(plain(overlay->property("captionWindow")).value<QObject *>(), nullptr);
    QQuickItem *restore = inBar(QStringLiteral("btn_mini_full_mode"));
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(restore->isVisible());
    const QRectF restoreRect(restore->mapToScene(QPointF(0, 0)), restore->size());
    EXPECT_EQ(restoreRect, QRectF(bar->width() - 28 - 16, 8, 28, 28));
    QQuickItem *liveButton = inBar(QStringLiteral("btn_mini_live"));
    EXPECT_FALSE(restoreRect.intersects(QRectF(liveButton->mapToScene(QPointF(0, 0)), liveButton->size())));
    EXPECT_EQ(plain(overlay->property("fallbackIcons")).toStringList(),
              QStringList{QStringLiteral("qrc:res2/data/image/icon/mini_mode/full_mode.svg")});
    QSignalSpy exit(state, SIGNAL(exitRequested()));
    click(restore);
    EXPECT_EQ(exit.count(), 1);
    // It looks pressed while it is, as the caption buttons do.
    const QColor idle = restore->property("color").value<QColor>();
    harness.press(restore);
    EXPECT_TRUE(restore->property("pressed").toBool());
    EXPECT_NE(restore->property("color").value<QColor>(), idle);
    harness.release(restore);

    // Hidden, the bar leaves the theme alone.
    bar->hide();
    settle();
    global.setProperty("themeModeId", 1);
    settle();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[DarkTitleBar]")), 2);
    global.setProperty("themeModeId", 0);
}

// Empty, the card is 172 high with its hint; with three targets of which one
// plays, 32 + 42 + 28 + 28 + 2 x 24. It opens right-aligned with the live
// button, 8 below it, and the window adds 40 on every side.
TEST_F(MiniMode, ThePopupSizesToItsRowsAndOpensBelowTheLiveButton)
{
    showBar();
    openPopup();
    QObject *card = plain(popup->property("card")).value<QObject *>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->property("height").toDouble(), 172);
    EXPECT_EQ(popup->size(), QSize(280 + 80, 172 + 80));
    EXPECT_TRUE(inPopup(QStringLiteral("comp_mini_live_empty"))->isVisible());
    EXPECT_EQ(inPopup(QStringLiteral("text_mini_live_empty"))->property("text").toString(),
              QStringLiteral("Please add a live streaming platform first"));
    EXPECT_EQ(popup->transientParent(), bar);
    EXPECT_TRUE(popup->flags() & Qt::WindowDoesNotAcceptFocus);
    QQuickItem *liveButton = inBar(QStringLiteral("btn_mini_live"));
    const QPoint corner = liveButton->mapToGlobal(QPointF(56, 56)).toPoint();
    EXPECT_EQ(popup->position(), QPoint(corner.x() - 280 - 40, corner.y() + 8 - 40));

    addTarget(QStringLiteral("One"));
    LiveItem *playing = addTarget(QStringLiteral("Two"));
    addTarget(QStringLiteral("Three"));
    flow->setQuickMode(true);
    playing->setPlaying(true);
    playing->setConnecting(false);
    playing->setPlayTimeStr(QStringLiteral("00:00:42"));
    settle();
    EXPECT_EQ(card->property("height").toDouble(), 178);
    EXPECT_EQ(popup->height(), 178 + 80);
    EXPECT_FALSE(inPopup(QStringLiteral("comp_mini_live_empty"))->isVisible());
    EXPECT_TRUE(inPopup(QStringLiteral("comp_mini_live_row_1_time"))->isVisible());
    EXPECT_FALSE(inPopup(QStringLiteral("comp_mini_live_row_0_time"))->isVisible());
    EXPECT_TRUE(inPopup(QStringLiteral("comp_mini_live_row_1_ring"))->isVisible());

    // The live button and the playing row wave while a stream plays and
    // the bar shows.
    const auto waving = [](QQuickItem *wave) {
        return plain(wave->property("animation")).value<QObject *>()->property("running").toBool();
    };
    QQuickItem *barWave = inBar(QStringLiteral("btn_mini_live_wave"));
    ASSERT_NE(barWave, nullptr);
    EXPECT_TRUE(live->havePlaying());
    EXPECT_TRUE(waving(barWave));
    EXPECT_TRUE(inBar(QStringLiteral("btn_mini_live_ring"))->isVisible());
    EXPECT_TRUE(inBar(QStringLiteral("btn_mini_live"))->property("inputActive").toBool());
    EXPECT_TRUE(waving(inPopup(QStringLiteral("comp_mini_live_row_1_wave"))));
    EXPECT_FALSE(waving(inPopup(QStringLiteral("comp_mini_live_row_0_wave"))));
    bar->hide();
    settle();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(waving(barWave));
    playing->setPlaying(false);
}

// The row's button reads Live or Stop, disabled and loading while the
// target connects, and starts or stops its target.
TEST_F(MiniMode, TheRowButtonFollowsItsTarget)
{
    showBar();
    flow->setQuickMode(true);
    LiveItem *target = addTarget(QStringLiteral("Studio"));
    openPopup();
    const auto text = [this] { return inPopup(QStringLiteral("btn_mini_live_toggle_0_text"))->property("text").toString(); };
    EXPECT_EQ(text(), QStringLiteral("Live"));
    click(inPopup(QStringLiteral("btn_mini_live_toggle_0")));
    ASSERT_TRUE(target->playing());
    ASSERT_TRUE(target->connecting());
    QQuickItem *button = inPopup(QStringLiteral("btn_mini_live_toggle_0"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(inPopup(QStringLiteral("btn_mini_live_toggle_0_loading"))->isVisible());
    click(button);
    EXPECT_TRUE(target->playing());

    target->setConnecting(false);
    settle();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(text(), QStringLiteral("Stop"));
    click(button);
    EXPECT_FALSE(target->playing());
    EXPECT_EQ(text(), QStringLiteral("Live"));
}

// A press elsewhere on the bar (which still reaches its button), the bar
// losing activation, a move of the bar and a second click on the live
// button each close the popup; activation passing to the popup keeps it.
TEST_F(MiniMode, ThePopupClosesFromOutside)
{
    showBar();
    QWindow *other = harness.window();

    openPopup();
    clickInBar("btn_mini_mute");
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(audio->masterMute());

    openPopup();
    clickInBar("btn_mini_live");
    EXPECT_FALSE(popup->isVisible());

    openPopup();
    bar->setX(bar->x() + 10);
    settle();
    EXPECT_FALSE(popup->isVisible());

    openPopup();
    activate(popup);
    settle();
    EXPECT_TRUE(popup->isVisible());

    activate(bar);
    openPopup();
    activate(other);
    ASSERT_FALSE(bar->isActive());
    settle();
    EXPECT_FALSE(popup->isVisible());
}

// A dialog opened while the bar hosts the dialogs shows in a host window of
// the dialog's own size, centred on the bar's screen (without a compositor a
// see-through full-screen host would be black), and closes the popup; a
// toast shows in a
// host centred 120 below the top of the screen. Both hosts follow the bar.
TEST_F(MiniMode, DialogsAndToastsShowInTheBarsHosts)
{
    showBar();
    QObject *dialogs = harness.singleton("Singleton", "VXDialogManager");
    QObject *toasts = harness.singleton("Singleton", "VXMessageManager");
    auto *container = qobject_cast<QQuickItem *>(child("dialogContainer"));
    auto *column = qobject_cast<QQuickItem *>(child("messageColumn"));
    QQuickWindow *dialogHost = childWindow("dialogHost");
    QQuickWindow *messageHost = childWindow("messageHost");
    ASSERT_TRUE(container && column && dialogHost && messageHost);
    harness.call(dialogs, "moveToContainer", {QVariant::fromValue<QObject *>(container)});
    harness.call(toasts, "moveToColumn", {QVariant::fromValue<QObject *>(column)});
    EXPECT_FALSE(dialogHost->isVisible());
    EXPECT_FALSE(messageHost->isVisible());

    openPopup();
    QObject *dialog = plain(harness.rootItem()->property("dialog")).value<QObject *>();
    QMetaObject::invokeMethod(dialog, "open");
    settle();
    EXPECT_TRUE(dialogHost->isVisible());
    EXPECT_FALSE(popup->isVisible());
    auto *dialogItem = qobject_cast<QQuickItem *>(dialog);
    const QSize dialogSize = dialogItem->size().toSize();
    const QRect screenArea = bar->screen()->geometry();
    EXPECT_EQ(frameOf(dialogHost),
              QRect(screenArea.x() + qRound((screenArea.width() - dialogSize.width()) / 2.0),
                    screenArea.y() + qRound((screenArea.height() - dialogSize.height()) / 2.0), dialogSize.width(),
                    dialogSize.height()));
    EXPECT_EQ(dialogItem->window(), dialogHost);
    EXPECT_EQ(dialogHost->transientParent(), bar);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogHost->isActive(); }, 2000));
    QMetaObject::invokeMethod(dialog, "close");
    settle();
    EXPECT_FALSE(dialogHost->isVisible());

    QObject *toast = plain(harness.rootItem()->property("toast")).value<QObject *>();
    QMetaObject::invokeMethod(toast, "open");
    settle();
    ASSERT_TRUE(messageHost->isVisible());
    auto *toastItem = qobject_cast<QQuickItem *>(toast);
    EXPECT_EQ(toastItem->window(), messageHost);
    EXPECT_EQ(messageHost->size(), toastItem->size().toSize());
    const QRect screen = bar->screen()->geometry();
    EXPECT_EQ(messageHost->position(),
              QPoint(screen.x() + qRound((screen.width() - messageHost->width()) / 2.0), screen.y() + 120));

    // A hidden bar shows neither host.
    QMetaObject::invokeMethod(dialog, "open");
    bar->hide();
    settle();
    EXPECT_FALSE(dialogHost->isVisible());
    EXPECT_FALSE(messageHost->isVisible());
    QMetaObject::invokeMethod(dialog, "close");
    QMetaObject::invokeMethod(toast, "close");
    settle();
}

// While a dialog is open the bar takes no click, neither on its buttons nor
// on its restore button, and the window manager keeps the dialog's host
// above the bar; once the dialog closes the bar works again.
TEST_F(MiniMode, ADialogIsModalToTheBar)
{
    showBar();
    hostInBar();
    QQuickWindow *dialogHost = childWindow("dialogHost");
    ASSERT_NE(dialogHost, nullptr);
    QMetaObject::invokeMethod(sample("dialog"), "open");
    settle();
    ASSERT_TRUE(dialogHost->isVisible());
    EXPECT_EQ(dialogHost->modality(), Qt::WindowModal);
    EXPECT_EQ(dialogHost->transientParent(), bar);

    QSignalSpy exit(state, SIGNAL(exitRequested()));
    const bool muted = audio->masterMute();
    for (const char *name : {"btn_mini_mute", "btn_mini_full_mode", "btn_mini_live"})
        clickInBar(name);
    EXPECT_EQ(audio->masterMute(), muted);
    EXPECT_EQ(exit.count(), 0);
    EXPECT_FALSE(popup->isVisible());
    // The window manager's close button neither.
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(bar);
    settle();
    EXPECT_EQ(exit.count(), 0);
    EXPECT_TRUE(bar->isVisible());

    QMetaObject::invokeMethod(sample("dialog"), "close");
    settle();
    clickInBar("btn_mini_mute");
    EXPECT_NE(audio->masterMute(), muted);
}

// A toast shown beside an open dialog takes clicks, whether it was there
// before the dialog or came after it; the dialog's host still blocks the
// bar.
TEST_F(MiniMode, AToastTakesClicksWhileADialogIsOpen)
{
    showBar();
    hostInBar();
    QQuickWindow *dialogHost = childWindow("dialogHost");
    QQuickWindow *messageHost = childWindow("messageHost");
    ASSERT_TRUE(dialogHost && messageHost);
    QObject *toast = sample("toast");
    for (const bool toastFirst : {true, false}) {
        SCOPED_TRACE(toastFirst ? "toast first" : "dialog first");
        toast->setProperty("clicks", 0);
        QMetaObject::invokeMethod(toastFirst ? toast : sample("dialog"), "open");
        settle();
        QMetaObject::invokeMethod(toastFirst ? sample("dialog") : toast, "open");
        settle();
        ASSERT_TRUE(dialogHost->isVisible() && messageHost->isVisible());
        QQuickItem *area = visualItem(messageHost->contentItem(), QStringLiteral("area_message_sample"));
        ASSERT_NE(area, nullptr);
        click(area);
        EXPECT_EQ(toast->property("clicks").toInt(), 1);
        const bool muted = audio->masterMute();
        clickInBar("btn_mini_mute");
        EXPECT_EQ(audio->masterMute(), muted);
        QMetaObject::invokeMethod(sample("dialog"), "close");
        QMetaObject::invokeMethod(toast, "close");
        settle();
    }
    // Once the dialog is closed the toast belongs to the bar again.
    EXPECT_EQ(messageHost->transientParent(), bar);
}

// Without a compositor see-through pixels show black: the live popup is the
// card alone, and it and both hosts draw an opaque ground; with one they
// are see-through, the popup with room for the card's shadow.
TEST_F(MiniMode, WithoutACompositorThePopupAndTheHostsDrawAnOpaqueGround)
{
    compositor.setComposited(false);
    showBar();
    hostInBar();
    openPopup();
    EXPECT_EQ(popup->size(), QSize(280, 172));
    const QPoint corner = inBar(QStringLiteral("btn_mini_live"))->mapToGlobal(QPointF(56, 56)).toPoint();
    EXPECT_EQ(popup->position(), QPoint(corner.x() - 280, corner.y() + 8));
    QMetaObject::invokeMethod(sample("dialog"), "open");
    QMetaObject::invokeMethod(sample("toast"), "open");
    settle();
    ASSERT_TRUE(childWindow("dialogHost")->isVisible());
    ASSERT_TRUE(childWindow("messageHost")->isVisible());
    const auto ground = [this](const char *window, const char *name) {
        return visualItem(childWindow(window)->contentItem(), QString::fromLatin1(name));
    };
    QQuickItem *grounds[] = {visualItem(popup->contentItem(), QStringLiteral("popup_mini_live_ground")),
                             ground("dialogHost", "rect_mini_mode_dialog_ground"),
                             ground("messageHost", "rect_mini_mode_message_ground")};
    for (QQuickItem *item : grounds) {
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
        EXPECT_EQ(item->size(), item->window()->size()) << item->objectName().toStdString();
        EXPECT_EQ(item->property("color").value<QColor>().alpha(), 255) << item->objectName().toStdString();
    }

    compositor.setComposited(true);
    settle();
    for (QQuickItem *item : grounds)
        EXPECT_FALSE(item->isVisible()) << item->objectName().toStdString();
    EXPECT_EQ(popup->size(), QSize(280 + 80, 172 + 80));
    QMetaObject::invokeMethod(sample("dialog"), "close");
    QMetaObject::invokeMethod(sample("toast"), "close");
    settle();
}
