#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>

class QQmlEngine;
class QQuickWindow;
class VXOBSApp;
struct obs_video_info;

// The steps of start-up and shutdown that belong to subsystems the program
// does not contain yet. Each is called at its place in the order of appMain()
// and does nothing until its subsystem arrives and fills it in.
namespace lifecycle {

// --- start-up, in the order of appMain()

// The firmware-upgrade module receives its client-service, upgrade-info and
// configuration-URL factories from the device catalogue; the USB device
// manager receives the FIC760x capture-device listing and real-product-id
// reader of the FIC760x upgrade driver. The registry's upgrade query, the
// device-control layer's firmware query and the model manager's link point
// at the upgrade manager, which the first of them to be used makes.
void installUpgradeModuleFactories();
// The device-control layer's questions about the computer's own network
// (its Wi-Fi name and encryption, a physical network) go to NetworkUtils;
// before the host-network state is made, which asks at once.
void installHostNetworkHooks();
// Puts the QML conflict handler in front of Qt's default handler.
void installQmlConflictHandler();
// The AV property store.
void createAvGlobalProperties();
// Puts the QML conflict handler in front of the file logger and gives it
// its file in the log folder.
void chainQmlConflictHandler(const QString &logDir);
// Installs the render-failure notifier and publishes it as
// "renderFailureNotifier".
void installRenderFailureNotifier(QQmlEngine &engine);
// Loads the preview section of every per-model file.
void createPreviewConfigManager();
// Region, authentication and analytics managers, in this order.
void initAccountServices();
// Remote control, then the device view controller.
void createDeviceControllers();
// The model manager's hotkey manager, made once at start.
void createHotkeyManager();
// "CanvasPreviewItem", "PtzFramePreviewItem" and "QQuickItem" of
// "OBSModule" 1.0.
void registerPreviewItemTypes();
// The media engine's start before the first window, on the front end that
// appMain owns and has published. False when the start-up must end: a
// failure of the engine's configuration set-up, reported as a critical line
// and, where there is a screen, in a message box. The engine failing to
// start is not such a failure: the program runs on without engine video.
bool startMediaEngineBeforeUi(VXOBSApp &mediaEngine);
// The beauty store binds itself to the engine's front end when the AV device
// manager is made, so that it hears the engine's start after the manager.
void installBeautyFilterBinding();
// The AV device manager with its command thread, the registry's two hooks
// into it, and the follower of the controlled camera (connected to the
// registry when USB discovery starts).
void createAvDeviceManager();
// The title-bar window on the QML engine.
void createTitleBarWindow(QQmlEngine &engine);
// Follows whether the display composites the windows, for QML as
// "displayCompositor", before the first page loads.
void startDisplayCompositor(QQmlEngine &engine);
// Ties the title-bar window to the main window: it follows its geometry and
// moves, closes with it and is set up once the main window shows.
void attachTitleBarWindow(QQuickWindow &mainWindow);
// The "app_launch" analytics event.
void trackAppLaunch();
// The media engine's video (VXOBSApp::initAfterUI with its success or
// failure line), once the adapter Qt uses is known or the wait timed out.
// The video reset runs on a thread of the blocking-task pool, the parts
// before and after it on the GUI thread; a quit that begins meanwhile waits
// for the reset (with a deadline) and the part after it no longer runs.
void startMediaEngineAfterUi();
// Runs in place of that stage's video reset, on the reset's thread (an empty
// step puts the engine's own back).
void setVideoResetStepForTests(std::function<int(obs_video_info *)> step);
// True while a part of that second stage runs on the GUI thread. It passes
// Qt's posted events on while it clears scene data, so a close of the main
// window can arrive inside it.
bool mediaEngineStarting();
// USB discovery with the supported-device list, the firmware upgrade's two
// state queries and device notifications; the HID configuration manager
// follows the upgrade manager's news.
void startUsbDeviceManager(QQuickWindow &mainWindow);
// The native title bar follows the theme.
void followThemeInTitleBar(QQuickWindow &mainWindow);
// The factory of the maker's remote-key interpreter.
void registerRemoteKeyInterpreter();
// Network discovery, with the time server's port for the devices' clocks.
void startNetworkDeviceManager(quint16 ntpPort);

// --- closing the main window

// The global view model learns that the application quits.
void markAppQuitting();
// The preview items let go of the media engine.
void shutdownPreviewItems();
// No further media-engine lines reach the log.
void silenceMediaEngineLog();
// The latency tracker and the capture code's latency and decode-time hooks.
void detachLatencyProbes();
// The media engine's scenes and the beauty filter, once a video reset still
// running has ended; nothing of the engine when it does not end in time.
void teardownMediaEngine();
// The AV device manager's command thread ends: no capture command runs after.
void stopAvDeviceManager();
void stopAllVideoEffectManagers();
void shutdownMediaController();

// --- quitting

// The "app_exit" analytics event, sent at once; what stays queued is
// written to the pending file.
void trackAppExit();
// The media engine's own log handling comes back.
void restoreMediaEngineLogHandler();
// What a step of the quit left behind that may still run and use what the
// exit frees (a part of the media controller's stop or an effect manager's,
// a wait on the engine or its video reset, a capture command, a blocking
// task), or a teardown of the engine that stopped short; null when nothing
// was.
const char *whatTheQuitLeftBehind();
// The media engine stops, its render threads with it, within a deadline;
// does nothing when it never started. False when the quit left something
// behind (whatTheQuitLeftBehind), the engine then left running, or when the
// engine's queue did not drain or its shutdown did not end in time: the
// process must then end at once, without tearing down what the engine draws
// on or what a thread left behind may still use.
bool shutdownMediaEngine();
// Runs in place of the engine's own shutdown (an empty step puts it back).
void setEngineShutdownStepForTests(std::function<void()> step);
// The device registry writes its pending device list; the model manager is
// told that the application goes.
void flushDeviceRegistry();
// The global settings write a change still waiting for its delayed write.
void flushGlobalSettings();
// Every write still waiting at the quit, of the stores that were made: the
// two above, in order, then the audio choices, the cameras' preview
// settings, the beauty values, the scenes and slider positions, the hotkeys
// and the queued usage events. The first step of every quit, before any
// step that can end the process; GUI thread.
void flushPendingWrites();

// --- the quit's deadline

// The whole quit's bound, from its first step to the end of the process. Far
// beyond an ordinary quit (under 1.5 s on two busy cores) and beyond the
// deadlines of its own steps that a hung device or thread runs into; a step
// without a deadline of its own (the preview items waiting for the engine's
// graphics, the window and the QML engine going) is bounded only by this.
inline constexpr std::chrono::seconds kQuitDeadline{15};
// Starts the watch of the quit, once per process: when the process has not
// ended by the deadline, a thread of its own logs which step held it and
// ends the process at once with 0. The quit's first step has written every
// pending change by then.
void startQuitDeadline();
// Names the quit step that runs from now on, for that line.
void enterQuitStep(const char *step);
// The watch stops and its thread is joined, as the process ends in order;
// nothing when it never started. Should the deadline be passing just now,
// the watch ends the process during the join.
void stopQuitDeadline();
// Tests: the deadline in place of kQuitDeadline (zero puts it back); read as
// the watch starts.
void setQuitDeadlineForTests(std::chrono::milliseconds deadline);

} // namespace lifecycle
