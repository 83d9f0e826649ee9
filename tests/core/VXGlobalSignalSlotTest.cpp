/*
 * Tests VXGlobalSignalSlot, the process-wide object reached through getInstance, which holds
 * shared application state as Qt properties and relays application signals. Parameterised suites
 * check each property's compare-then-notify rule and the two sidebar flags. A metaobject scan pins
 * the exact set of signals and callable methods. Further tests cover writes from other threads,
 * use from QML through a root-context property, and openDesktopPath, with the file revealer and
 * the file URL handler replaced by recorders. Tests that read starting values hold a FreshBus,
 * which resets the singleton on entry and exit, so test order does not matter.
 */
#include "app/code/VXGlobalSignalSlot.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using tavro::test::LogCapture;
using tavro::test::TempDir;

// Readable failure messages for texts and lists of texts.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Formats an announced flag as name=true or name=false; for example, flag("mode", true) gives
// mode=true, so expected lists read as plain text.
QString flag(const char *name, bool value)
{
    return QStringLiteral("%1=%2").arg(QLatin1String(name), value ? "true" : "false");
}

VXGlobalSignalSlot *bus()
{
    // Every call returns the same singleton, so all tests act on one shared object.
    return VXGlobalSignalSlot::getInstance();
}

// A test that reads the bus's starting values holds one of these: the bus
// holds what a new one does for the test and after it, whatever ran before.
struct FreshBus
{
    FreshBus() { bus()->resetForTests(); }
    ~FreshBus() { bus()->resetForTests(); }
    FreshBus(const FreshBus &) = delete;
    FreshBus &operator=(const FreshBus &) = delete;
};

// ---------------------------------------------------------------------------
// Properties: every one is readable, writable and stored, announces a change
// once with the new value and stays silent when written with what it holds.

struct PropertyCase
{
    // The property name as the metaobject knows it; its notify signal must be this name followed
    // by Changed.
    const char *name;
    // The value a freshly reset bus holds; writing it back must stay silent.
    QVariant initial;
    // A different value, whose write must announce exactly once.
    QVariant changed;
};

void PrintTo(const PropertyCase &c, std::ostream *os)
{
    *os << c.name;
}

class BusProperty : public ::testing::TestWithParam<PropertyCase>
{
    // Each parameterised instance owns its own FreshBus, so the bus is reset around every property
    // case.
    FreshBus fresh_;
};

TEST_P(BusProperty, ComparesBeforeItAnnounces)
{
    const PropertyCase &c = GetParam();
    const QMetaObject *meta = bus()->metaObject();
    const int index = meta->indexOfProperty(c.name);
    // indexOfProperty returns -1 for an unknown name; the assertion stops the case before
    // property() is used with that index.
    ASSERT_GE(index, 0) << c.name;
    const QMetaProperty property = meta->property(index);
    EXPECT_TRUE(property.isReadable());
    EXPECT_TRUE(property.isWritable());
    EXPECT_TRUE(property.isStored());
    ASSERT_TRUE(property.hasNotifySignal());
    const QMetaMethod notify = property.notifySignal();
    EXPECT_EQ(notify.name(), QByteArray(c.name) + "Changed");
    // The single argument is named value, which is the name QML handlers receive it by.
    EXPECT_EQ(notify.parameterNames(), QList<QByteArray>{"value"});
    // The notify argument has the property's own type, so the emitted value compares directly with
    // the written one.
    EXPECT_EQ(notify.parameterMetaType(0), property.metaType());

    EXPECT_EQ(property.read(bus()), c.initial);

    // QSignalSpy accepts a QMetaMethod, so one spy serves whichever property is under test.
    QSignalSpy spy(bus(), notify);
    ASSERT_TRUE(property.write(bus(), c.initial));
    EXPECT_EQ(spy.count(), 0) << "rewriting the initial value must stay silent";

    ASSERT_TRUE(property.write(bus(), c.changed));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0), c.changed);
    EXPECT_EQ(property.read(bus()), c.changed);

    ASSERT_TRUE(property.write(bus(), c.changed));
    EXPECT_EQ(spy.count(), 1) << "rewriting the same value must stay silent";

    const int type = property.metaType().id();
    if (type == QMetaType::Float || type == QMetaType::Double) {
        // Compared exactly: a NaN differs even from a stored NaN.
        ASSERT_TRUE(property.write(bus(), QVariant(qQNaN())));
        ASSERT_TRUE(property.write(bus(), QVariant(qQNaN())));
        // A count of 3 is the earlier change plus one announcement for each of the two NaN writes.
        ASSERT_EQ(spy.count(), 3);
        EXPECT_TRUE(std::isnan(spy.at(2).at(0).toDouble()));
    }
}

// New values include 0 and negatives: nothing is clamped.
INSTANTIATE_TEST_SUITE_P(
    VXGlobalSignalSlot, BusProperty,
    ::testing::Values(
        PropertyCase{"VXAPPNAME", QString("TAVRO STUDIO"), QString("Other name")},
        PropertyCase{"mainWindowShow", false, true},
        PropertyCase{"mainWindowMinimized", false, true},
        PropertyCase{"mainWindowRect", QRect(), QRect(-8, 20, 1440, 760)},
        PropertyCase{"mainWindowWidth", 1440, -7},
        PropertyCase{"previewScale", 0.0f, 0.5f},
        PropertyCase{"devicePixelRatio", 1.0, 1.25},
        PropertyCase{"OBSCanvasFPS", 30, 0},
        PropertyCase{"OBSRenderingMS", 0.0, -1.5},
        PropertyCase{"OBSFPSInterval", 0.0, 16.667},
        PropertyCase{"OBSFPSStatistics", 0.0, 59.94},
        PropertyCase{"sliderManualMode", false, true},
        PropertyCase{"sliderManualExpanded", true, false},
        PropertyCase{"deviceName", QString(), QString("Cam X")}),
    [](const ::testing::TestParamInfo<PropertyCase> &info) { return std::string(info.param.name); });

TEST(VXGlobalSignalSlot, PublishesExactlyTheSignalsAndMethodsListenersNameAndQmlCalls)
{
    // Each entry is written as name(type argname), the form the loop below builds; sigAIModelResp
    // appears in both its two-argument and one-argument forms.
    const QStringList expectedSignals = {
        "VXAPPNAMEChanged(QString value)",
        "mainWindowShowChanged(bool value)",
        "mainWindowMinimizedChanged(bool value)",
        "mainWindowRectChanged(QRect value)",
        "mainWindowWidthChanged(int value)",
        "previewScaleChanged(float value)",
        "devicePixelRatioChanged(double value)",
        "OBSCanvasFPSChanged(int value)",
        "OBSRenderingMSChanged(double value)",
        "OBSFPSIntervalChanged(double value)",
        "OBSFPSStatisticsChanged(double value)",
        "sliderManualModeChanged(bool value)",
        "sliderManualExpandedChanged(bool value)",
        "deviceNameChanged(QString value)",
        "sigAppQuit()",
        "sigCameraAccessDisabled()",
        "sigMainWindowWidthChange(int widthDelta)",
        "activeMenuChanged(QString activeKey)",
        "sigToOutSetting()",
        "sigToogleHotKeyOpen(bool open)",
        "sigHotkeyRefreshActivedWin()",
        "sigMainWindowsResize(bool isStart)",
        "sigWindowMinimized(bool isMin)",
        "sigWindowActivated(bool isMin)",
        "sigRefreshActivedWin()",
        "sigShowGuide()",
        "sigToSceneSetting()",
        "sigAIModelResp(bool isSuccessful, QString content)",
        "sigAIModelResp(bool isSuccessful)",
        "selectedCameraChanged(uint newCamIndex, uint oldCamIndex)",
        "deviceCountChanged(int deviceCount)",
        "sigDeviceConnected()",
        "sigAllDeviceRemoved()",
        "sigShowNotSupportDeviceNotice(QString deviceName)",
        "sigShowBetaVersionNotice(QString deviceName)",
        "sigUvcReset(int camIndex)",
        "sigDeviceCaptureFpsChanged(QString deviceKey, float fps)",
        "sigWirelessLinkDegraded(uint deviceIndex, double degradedRatio, double actualFps)",
        "wifiNameReady(QString ssid)",
        "wifiEncryptReady(bool encrypted)",
        "cameraChanged(int camIndex)",
        "cameraSelected(int camIndex)",
        "avInputParamsChanged(uint camIndex)",
        "sigPresetResolutionFpsChanged(uint camIndex, int resWidth, int resHeight, float fps)",
        "OBSCanvasResolutionChanged(std::pair<int,int> resolution)",
        "inputResolutionChanged(uint camIndex, bool isPortrait)",
        "directionChanged(uint camIndex, bool isVertical)",
        "sigGeometryChanged(uint camIndex, QPointF Point, float Scale)",
        "enableVirtualDevice(bool enabled)",
        "resolutionChanged(QString resolution)",
        "resolutionChangedToSetting(int resolution)",
        "sigClockwiseBtn(uint camIndex, float degree)",
        "sigVerticalFlipToggled(uint camIndex, bool isChecked)",
        "sigHorizontalFlipToggled(uint camIndex, bool isChecked)",
        "sigScalingFactorChanged(uint deviceIndex, double scale)",
        "sigZoomRatioChanged(float ratio)",
        "sigManualWhiteBoardChecked(uint deviceIndex, QVariant pointData)",
        "sigWhiteBoardToggled(uint deviceIndex, bool checked)",
        "sigWhiteBoardEnabled(bool isEnabled)",
        "sigDeskModeEnabled(bool isEnabled)",
        "sigWhiteBoardStatus(bool isEnabled)",
        "sigDeskModeStatus(bool isEnabled)",
        "sigCompleteWhiteBoard()",
        "sigDeskModeToSetting(bool isEnabled)",
        "sigResetPoint()",
        "speakerChanged(QAudioDevice info)",
        "sigVolumeChanged(uint micDeviceIndex, int leftVolume, int rightVolume)",
        "systemDefaultSpeakerChanged(QString speaker)",
        "sigOutputDeviceCountChanged()",
        "sigFollowModeOpen()",
        "sigShowRemoteControlTips(QString tipsKey)",
        "sigRemoteAppliedPresetPos(QString deviceKey, QString presetPosKey)",
        "sigSetPresetPos(QString objName)",
        "sigResetPresetPos(QString objName)",
        "sigUpdateRelativePos(int direct, float toPos)",
        "sigUpdateJoystickPos(float yawPos, float pitchPos, float rollPos)",
    };
    // Everything that is not a signal goes here, slots and invokable methods alike.
    const QStringList expectedMethods = {
        "openDesktopPath(QString path)",
        "requestMainWindowWidthChange(int widthDelta)",
        "setSliderManualState(bool isManual, bool isExpanded)",
        "exitSliderManualMode()",
    };

    QStringList signalList;
    QStringList methodList;
    const QMetaObject *meta = bus()->metaObject();
    // Starting at QObject's method count skips the inherited QObject members, so only the bus's
    // own methods are listed.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        QStringList params;
        for (int p = 0; p < m.parameterCount(); ++p)
            params << QString::fromLatin1(m.parameterTypes().at(p) + ' ' + m.parameterNames().at(p));
        const QString text = QString::fromLatin1(m.name()) + '(' + params.join(QStringLiteral(", ")) + ')';
        (m.methodType() == QMetaMethod::Signal ? signalList : methodList) << text;
    }
    // 76 is the number of entries in expectedSignals, counting both forms of sigAIModelResp;
    // checking the size separately reports a changed count even when the lists also differ.
    EXPECT_EQ(signalList.size(), 76);
    // Sorting both sides compares the sets without depending on declaration order.
    signalList.sort();
    methodList.sort();
    QStringList wantSignals = expectedSignals;
    QStringList wantMethods = expectedMethods;
    wantSignals.sort();
    wantMethods.sort();
    EXPECT_EQ(signalList, wantSignals);
    EXPECT_EQ(methodList, wantMethods);
}

// ---------------------------------------------------------------------------
// The sidebar flags: each written with the compare-and-emit rule, mode first.

struct SidebarCase
{
    const char *name;
    // The calls made on the freshly reset bus, where manual mode is off and expanded is on.
    std::function<void(VXGlobalSignalSlot *)> act;
    // The expected announcements in emission order, each formatted by flag.
    QStringList announced;
    // The flag values read back after act has run.
    bool modeAfter;
    bool expandedAfter;
};

void PrintTo(const SidebarCase &c, std::ostream *os)
{
    *os << c.name;
}

class Sidebar : public ::testing::TestWithParam<SidebarCase>
{
    FreshBus fresh_;
};

TEST_P(Sidebar, AnnouncesOnlyTheFlagsThatMoved)
{
    const SidebarCase &c = GetParam();
    QStringList announced;
    // The lambdas go with the test: a later test's announcements find no
    // reference to this one's locals.
    QObject context;
    QObject::connect(bus(), &VXGlobalSignalSlot::sliderManualModeChanged, &context,
                     [&](bool v) { announced << flag("mode", v); });
    QObject::connect(bus(), &VXGlobalSignalSlot::sliderManualExpandedChanged, &context,
                     [&](bool v) { announced << flag("expanded", v); });
    // The connections above are direct calls on this same thread, so every announcement is
    // recorded by the time act returns.
    c.act(bus());
    EXPECT_EQ(announced, c.announced);
    EXPECT_EQ(bus()->sliderManualMode(), c.modeAfter);
    EXPECT_EQ(bus()->sliderManualExpanded(), c.expandedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    VXGlobalSignalSlot, Sidebar,
    ::testing::Values(
        SidebarCase{"ManualExpandedOnFreshBus",
                    [](VXGlobalSignalSlot *b) { b->setSliderManualState(true, true); },
                    {"mode=true"}, true, true},
        SidebarCase{"AutomaticCollapsedOnFreshBus",
                    [](VXGlobalSignalSlot *b) { b->setSliderManualState(false, false); },
                    {"expanded=false"}, false, false},
        SidebarCase{"CollapseByHand",
                    [](VXGlobalSignalSlot *b) { b->setSliderManualState(true, false); },
                    {"mode=true", "expanded=false"}, true, false},
        SidebarCase{"ExitWhenNotManual",
                    [](VXGlobalSignalSlot *b) { b->exitSliderManualMode(); },
                    {}, false, true},
        SidebarCase{"ExitAfterCollapseKeepsExpandedFlag",
                    [](VXGlobalSignalSlot *b) {
                        // From the reset state, both flags move: mode is announced first, then
                        // expanded.
                        b->setSliderManualState(true, false);
                        b->exitSliderManualMode();
                        // The second exit finds manual mode already off and announces nothing;
                        // neither exit touches the expanded flag.
                        b->exitSliderManualMode();
                    },
                    {"mode=true", "expanded=false", "mode=false"}, false, false}),
    [](const ::testing::TestParamInfo<SidebarCase> &info) { return std::string(info.param.name); });

TEST(VXGlobalSignalSlot, CanvasResolutionMenuKeyAndWidthRequests)
{
    const FreshBus fresh;
    QList<std::pair<int, int>> resolutions;
    QStringList menus;
    QList<int> widthDeltas;
    QObject context;
    QObject::connect(bus(), &VXGlobalSignalSlot::OBSCanvasResolutionChanged, &context,
                     [&](std::pair<int, int> r) { resolutions << r; });
    QObject::connect(bus(), &VXGlobalSignalSlot::activeMenuChanged, &context,
                     [&](const QString &key) { menus << key; });
    QObject::connect(bus(), &VXGlobalSignalSlot::sigMainWindowWidthChange, &context,
                     [&](int delta) { widthDeltas << delta; });

    // A reset bus holds 1920x1080, so writing that same pair next is silent.
    EXPECT_EQ(bus()->OBSCanvasResolution(), std::make_pair(1920, 1080));
    bus()->setOBSCanvasResolution({1920, 1080});
    EXPECT_TRUE(resolutions.isEmpty());
    bus()->setOBSCanvasResolution({1080, 1920});
    bus()->setOBSCanvasResolution({1080, 1920});
    bus()->setOBSCanvasResolution({1080, 1080}); // only the width differs
    // Four writes give two announcements: the write of the initial pair and the repeat of
    // 1080x1920 were both silent.
    EXPECT_EQ(resolutions, (QList<std::pair<int, int>>{{1080, 1920}, {1080, 1080}}));
    EXPECT_EQ(bus()->OBSCanvasResolution(), std::make_pair(1080, 1080));

    // The menu key is announced on every call, also when it did not change.
    bus()->setActiveMenu(QStringLiteral("live"));
    bus()->setActiveMenu(QStringLiteral("live"));
    // changeActiveMenu also announces, even though the key is unchanged.
    bus()->changeActiveMenu(QStringLiteral("live"));
    EXPECT_EQ(menus, (QStringList{"live", "live", "live"}));
    EXPECT_EQ(bus()->activeMenu(), QStringLiteral("live"));

    const int widthBefore = bus()->mainWindowWidth();
    // A zero delta and a negative delta are both passed on as given.
    bus()->requestMainWindowWidthChange(0);
    bus()->requestMainWindowWidthChange(-30);
    EXPECT_EQ(widthDeltas, (QList<int>{0, -30}));
    EXPECT_EQ(bus()->mainWindowWidth(), widthBefore) << "a width request stores nothing";
}

// ---------------------------------------------------------------------------
// Writes from worker threads (the media engine's graphics thread, pool
// threads) are compared, stored and announced on the bus's own thread, in
// the order they were made.

TEST(VXGlobalSignalSlot, WritesFromOtherThreadsArriveOnTheBusThreadInOrder)
{
    // The bus lives on this thread, so every announcement must be recorded here.
    QThread *const home = QThread::currentThread();
    QMutex mutex;
    QStringList announced;
    int offThread = 0;
    // Because the connections are direct, this runs on whatever thread emits; the mutex guards the
    // list, and each call checks which thread it is on.
    auto record = [&](const QString &what) {
        QMutexLocker locker(&mutex);
        if (QThread::currentThread() != home)
            ++offThread;
        announced << what;
    };
    // Direct connections: the lambdas run on whichever thread emits.
    VXGlobalSignalSlot *b = bus();
    QObject context;
    QObject::connect(b, &VXGlobalSignalSlot::mainWindowWidthChanged, &context,
                     [&](int v) { record(QStringLiteral("width=%1").arg(v)); }, Qt::DirectConnection);
    QObject::connect(b, &VXGlobalSignalSlot::previewScaleChanged, &context,
                     [&](float v) { record(QStringLiteral("scale=%1").arg(v)); }, Qt::DirectConnection);
    QObject::connect(b, &VXGlobalSignalSlot::OBSFPSIntervalChanged, &context,
                     [&](double v) { record(QStringLiteral("interval=%1").arg(v)); }, Qt::DirectConnection);
    QObject::connect(b, &VXGlobalSignalSlot::OBSFPSStatisticsChanged, &context,
                     [&](double v) { record(QStringLiteral("fps=%1").arg(v)); }, Qt::DirectConnection);
    QObject::connect(b, &VXGlobalSignalSlot::OBSCanvasResolutionChanged, &context,
                     [&](std::pair<int, int> r) { record(QStringLiteral("canvas=%1x%2").arg(r.first).arg(r.second)); },
                     Qt::DirectConnection);
    QObject::connect(b, &VXGlobalSignalSlot::sliderManualModeChanged, &context,
                     [&](bool v) { record(flag("mode", v)); }, Qt::DirectConnection);
    QObject::connect(b, &VXGlobalSignalSlot::sliderManualExpandedChanged, &context,
                     [&](bool v) { record(flag("expanded", v)); }, Qt::DirectConnection);
    QObject::connect(b, &VXGlobalSignalSlot::activeMenuChanged, &context,
                     [&](const QString &key) { record(QStringLiteral("menu=") + key); }, Qt::DirectConnection);

    // The worker only calls the bus's setters, from a thread the bus does not live on.
    std::thread worker([b] {
        b->setMainWindowWidth(1000);
        b->setMainWindowWidth(1200);
        b->setPreviewScale(0.0f); // already stored: compared on the bus's thread, silent
        b->setOBSFPSInterval(16.5);
        b->setOBSFPSStatistics(60.0);
        b->setOBSCanvasResolution({1280, 720});
        b->setSliderManualState(true, false);
        b->exitSliderManualMode();
        b->setActiveMenu(QStringLiteral("record"));
    });
    // After join, every write has been made, but no event loop has yet turned on the bus's thread.
    worker.join();

    {
        QMutexLocker locker(&mutex);
        EXPECT_TRUE(announced.isEmpty()) << "nothing may be stored or announced off the bus's thread";
    }
    // 1440 is the width a reset bus holds; the worker's width writes are still queued and not
    // stored.
    EXPECT_EQ(b->mainWindowWidth(), 1440);

    // The 0.0f scale write has no entry because the bus already held that value. The sidebar calls
    // give three entries: mode first, then expanded, then the exit's mode=false.
    const QStringList expected = {"width=1000", "width=1200", "interval=16.5", "fps=60",
                                  "canvas=1280x720", "mode=true", "expanded=false", "mode=false",
                                  "menu=record"};
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QMutexLocker locker(&mutex);
        return announced.size() >= expected.size();
    }));
    // One more event-loop pass delivers anything still queued, so an extra announcement would show
    // up in the comparison.
    QCoreApplication::processEvents();
    QMutexLocker locker(&mutex);
    EXPECT_EQ(announced, expected);
    EXPECT_EQ(offThread, 0);
    EXPECT_EQ(b->mainWindowWidth(), 1200);
    EXPECT_EQ(b->OBSCanvasResolution(), std::make_pair(1280, 720));
    EXPECT_FALSE(b->sliderManualMode());
    EXPECT_FALSE(b->sliderManualExpanded());
}

// ---------------------------------------------------------------------------
// QML reaches the bus as the root-context property "VXGlobalSignalSlot":
// bindings follow its properties, pages write them, call its methods and
// handle its signals by their argument names.

TEST(VXGlobalSignalSlot, QmlBindsWritesCallsAndHandlesSignals)
{
    const FreshBus fresh;
    QQmlEngine engine;
    QStringList warnings;
    // Collects QML warnings, which must stay empty by the end; a failing binding or handler would
    // report here.
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
        for (const QQmlError &e : list)
            warnings << e.toString();
    });
    // Exposed under the class's own name, which is how the component below refers to it.
    engine.rootContext()->setContextProperty(QStringLiteral("VXGlobalSignalSlot"), bus());

    QQmlComponent component(&engine);
    // The component binds several properties and picks the sidebar width from the manual flags, or
    // from the window width when not in manual mode. It writes mainWindowShow, calls
    // setSliderManualState and handles signals by their argument names.
    component.setData(R"(
import QtQml

QtObject {
    id: root
    readonly property int windowWidth: VXGlobalSignalSlot.mainWindowWidth
    readonly property bool compact: VXGlobalSignalSlot.mainWindowWidth <= 1124
    readonly property real ratio: VXGlobalSignalSlot.devicePixelRatio
    readonly property string appName: VXGlobalSignalSlot.VXAPPNAME
    readonly property string fpsText: VXGlobalSignalSlot.OBSFPSStatistics.toFixed(3)
    readonly property int sidebarWidth: VXGlobalSignalSlot.sliderManualMode
        ? (VXGlobalSignalSlot.sliderManualExpanded ? 192 : 80)
        : (VXGlobalSignalSlot.mainWindowWidth <= 1328 ? 80 : 192)
    property string tips: ""
    property var aiResult: []

    function showWindow(shown) { VXGlobalSignalSlot.mainWindowShow = shown }
    function collapseSidebar() { VXGlobalSignalSlot.setSliderManualState(true, false) }

    property Connections busConnections: Connections {
        target: VXGlobalSignalSlot
        function onSigShowRemoteControlTips(tipsKey) { root.tips = tipsKey }
        function onSigAIModelResp(isSuccessful, content) { root.aiResult = [isSuccessful, content] }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/BusBinding.qml")));
    std::unique_ptr<QObject> root(component.create());
    // On failure, errorString carries the component's errors.
    ASSERT_TRUE(root) << component.errorString().toStdString();

    EXPECT_EQ(root->property("windowWidth").toInt(), 1440);
    EXPECT_FALSE(root->property("compact").toBool());
    EXPECT_EQ(root->property("ratio").toDouble(), 1.0);
    EXPECT_EQ(root->property("appName").toString(), QStringLiteral("TAVRO STUDIO"));
    EXPECT_EQ(root->property("fpsText").toString(), QStringLiteral("0.000"));
    // Manual mode is off and 1440 > 1328, so the sidebar is 192 wide.
    EXPECT_EQ(root->property("sidebarWidth").toInt(), 192);

    bus()->setMainWindowWidth(1124);
    bus()->setDevicePixelRatio(1.5);
    bus()->setOBSFPSStatistics(59.94);
    EXPECT_EQ(root->property("windowWidth").toInt(), 1124);
    EXPECT_TRUE(root->property("compact").toBool());
    EXPECT_EQ(root->property("ratio").toDouble(), 1.5);
    EXPECT_EQ(root->property("fpsText").toString(), QStringLiteral("59.940"));
    // Manual mode is still off and 1124 <= 1328, which gives the narrow 80.
    EXPECT_EQ(root->property("sidebarWidth").toInt(), 80);

    QSignalSpy shown(bus(), &VXGlobalSignalSlot::mainWindowShowChanged);
    QMetaObject::invokeMethod(root.get(), "showWindow", Q_ARG(QVariant, QVariant(true)));
    QMetaObject::invokeMethod(root.get(), "showWindow", Q_ARG(QVariant, QVariant(true)));
    EXPECT_TRUE(bus()->mainWindowShow());
    // The second identical write from QML compared equal and stayed silent, so only one change was
    // seen.
    EXPECT_EQ(shown.count(), 1);

    bus()->setMainWindowWidth(1440);
    // Back at 1440 the automatic width would be 192; collapsing by hand turns manual mode on with
    // expanded off, which gives 80.
    QMetaObject::invokeMethod(root.get(), "collapseSidebar");
    EXPECT_EQ(root->property("sidebarWidth").toInt(), 80);

    emit bus()->sigShowRemoteControlTips(QStringLiteral("NoPlatformTips"));
    EXPECT_EQ(root->property("tips").toString(), QStringLiteral("NoPlatformTips"));

    // The one-argument form reaches handlers of the full form with an empty text.
    ASSERT_TRUE(QMetaObject::invokeMethod(bus(), "sigAIModelResp", Q_ARG(bool, true)));
    const QVariantList ai = root->property("aiResult").toList();
    ASSERT_EQ(ai.size(), 2);
    EXPECT_TRUE(ai.at(0).toBool());
    EXPECT_EQ(ai.at(1).toString(), QString());
    // isValid tells the empty QString apart from an undefined argument.
    EXPECT_TRUE(ai.at(1).isValid());

    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// ---------------------------------------------------------------------------
// Showing a picture's or recording's place in the desktop shell.

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;

public slots:
    // Registered as the handler for file URLs, so a file URL opened through QDesktopServices is
    // recorded here instead of being shown.
    void open(const QUrl &url) { urls << url; }
};

class OpenDesktopPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bus(); // its construction log is not part of what is checked
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        // The revealer records each native path it is given and reports success or failure
        // according to revealerWorks.
        bus()->setFileRevealer([this](const QString &nativePath) {
            revealed << nativePath;
            return revealerWorks;
        });
        // Created last, after the bus exists and both hooks are in place, so it captures only what
        // each test triggers.
        log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        // The capture is dropped first; then the revealer and the file URL handler are removed so
        // later tests see neither.
        log.reset();
        bus()->setFileRevealer({});
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    TempDir dir;
    UrlCatcher catcher;
    QStringList revealed;
    bool revealerWorks = true;
    std::unique_ptr<LogCapture> log;
};

TEST_F(OpenDesktopPath, EmptyOrMissingPathsOpenNothing)
{
    // An empty path returns before any message is logged.
    bus()->openDesktopPath(QString());
    EXPECT_TRUE(log->entries().isEmpty());

    // The ../ is resolved before the warning, which names the cleaned path ending in /missing.mp4.
    bus()->openDesktopPath(dir.path() + "/gone/../missing.mp4");
    const QStringList warnings = log->matching(QtWarningMsg, "VXGlobalSignalSlot: Path does not exist:");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(dir.path() + "/missing.mp4")) << warnings.first().toStdString();

    // Neither a folder nor a file: ignored.
    const QString fifo = dir.filePath("pipe");
    // A named pipe exists on disk but is neither a file nor a folder; it must produce no URL and
    // no reveal.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    bus()->openDesktopPath(fifo);

    EXPECT_TRUE(catcher.urls.isEmpty());
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(OpenDesktopPath, FolderOpensAndFileIsShownSelected)
{
    dir.write("Recordings/clip.mp4", "x");

    // The trailing /./ is cleaned away, and the folder opens as a file URL without the dot or the
    // slash.
    bus()->openDesktopPath(dir.path() + "/Recordings/./");
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(dir.path() + "/Recordings")});
    EXPECT_TRUE(revealed.isEmpty());

    catcher.urls.clear();
    // A file goes to the revealer with its path resolved, not to the URL handler.
    bus()->openDesktopPath(dir.path() + "/Recordings/sub/../clip.mp4");
    const QString resolved = dir.path() + "/Recordings/clip.mp4";
    EXPECT_EQ(revealed, QStringList{resolved});
    EXPECT_TRUE(catcher.urls.isEmpty());
    EXPECT_EQ(log->matching(QtInfoMsg, "nativePath = ").size(), 1);
    // The revealer reported success, so no failure warning is logged and no fallback folder is
    // opened.
    EXPECT_EQ(log->count(QtWarningMsg, "Failed to open explorer"), 0);
}

TEST_F(OpenDesktopPath, FileFallsBackToItsFolderWhenTheShellCannotShowIt)
{
    dir.write("Pictures/shot.jpg", "x");
    // When the revealer reports failure, the bus logs a warning and opens the containing folder
    // instead.
    revealerWorks = false;

    bus()->openDesktopPath(dir.path() + "/Pictures/shot.jpg");

    EXPECT_EQ(revealed.size(), 1);
    EXPECT_EQ(log->count(QtWarningMsg, "Failed to open explorer on Windows."), 1);
    // The fallback URL is the file's folder, Pictures, not the file itself.
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(dir.path() + "/Pictures")});
}

} // namespace

#include "VXGlobalSignalSlotTest.moc"
