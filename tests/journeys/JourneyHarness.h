#pragma once

// Journeys: the whole program, started as its own main starts it (the real
// start-up order, the real main page, every published view model, the real
// media engine and modules), driven through its window as a user would drive
// it, with only the devices simulated where the program meets the operating
// system (sysfs, V4L2 nodes, hidraw, ALSA mixers, device events, the capture
// device names and the network on loopback).
//
// Each journey is a test of the one executable. ctest runs it in a process
// of its own with fresh folders; that process (the test side) runs the same
// test again in a child process (the program side), which starts the program
// and drives it, and judges how the child ended. A journey that restarts the
// program runs the child again with the same folders.

#include "support/FakeAlsaMixer.h"
#include "support/FakeV4l2Device.h"
#include "support/PipeDeviceEvents.h"
#include "support/SysfsTree.h"
#include "support/fake_hidapi/FakeHid.h"

#include <QImage>
#include <QMap>
#include <QPointF>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QQuickItem;
class QQuickWindow;

namespace vmic {
class SimulatedVirtualMicDriver;
}

namespace tavro::journey {

// Deadline of an ordinary wait for the program.
constexpr int kWaitMs = 20000;
// From the window's close to the program's end, whatever it was doing. The
// quit takes about half a second with the recording, the virtual camera and
// the preview running, under 1.5 s on two cores kept busy by other
// processes; the bound is left wide for a starved machine. A step that ran
// into its own deadline is seen by its log line (expectQuitWithin), and a
// quit that waits on something without a deadline ends far beyond this, at
// the run's own deadline.
constexpr qint64 kQuitBoundMs = 20000;

// -- the test side

// Whether this process is the program side of a journey.
bool inProgram();

struct ChildRun
{
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
    // From the child's "window closing" line to its end; -1 without the line.
    qint64 closeToExitMs = -1;
};

// Runs the current test as the program side in a child process with this
// process's folders, `phase` in TAVRO_JOURNEY_PHASE, killed after the
// deadline; on `display` (":N") when one is given.
ChildRun runProgramSide(int phase = 1, int deadlineMs = 120000, const QString &display = {});
// The child ended on its own, with 0, and its journey passed.
void expectPassed(const ChildRun &run);
// The window was closed and the program ended within `ms` after, and no
// quit step said it gave up (did not stop, left behind, still running);
// prints how long each step of the quit took.
void expectQuitWithin(const ChildRun &run, qint64 ms);
// Lines of the program's log at warning level or above.
QStringList logWarnings();

// -- the program side

// The phase the test side asked for.
int phase();

// Cameras plugged into the program through the fakes at the operating
// system's boundary: the USB device in sysfs, its V4L2 node with a webcam's
// controls, its HID interface (a simulated device answering the command
// protocol) and its microphone's sound card, announced by device events.
class SimulatedUsb
{
public:
    static constexpr std::uint16_t kVendor = 0x328F;

    struct Camera
    {
        std::uint16_t productId = 0;
        std::string serial;
        int number = 0;
        std::string port;
        std::string videoNode;
        std::string micCard;
        // Whether the camera has a microphone (a sound card of its own).
        bool microphone = true;
        QString key;
        std::shared_ptr<tavro::test::FakeHidDevice> hid;
    };

    // Made before the program starts; lives to the end of the process.
    static SimulatedUsb &instance();

    Camera plugCamera(std::uint16_t productId, const std::string &serial, bool microphone = true);
    // Plugs the camera in again on its port and nodes.
    void replug(Camera &camera);
    void unplug(const Camera &camera);
    // The machine's v4l2loopback device, loaded before the program starts,
    // where the virtual camera shows to other programs.
    static constexpr const char *kLoopbackNode = "/dev/video40";

    tavro::test::FakeV4l2Device &v4l2() { return *v4l2_; }
    tavro::test::FakeAlsaMixer &mixer() { return *mixer_; }
    tavro::test::SysfsTree &tree() { return *tree_; }

private:
    SimulatedUsb();
    void attach(Camera &camera);
    void announce(const char *action, const Camera &camera);

    tavro::test::SysfsTree *tree_;
    tavro::test::FakeV4l2Device *v4l2_;
    tavro::test::FakeAlsaMixer *mixer_;
    tavro::test::PipeDeviceEvents *events_;
    int next_ = 0;
};

// The virtual-microphone driver the program finds in place of ALSA's
// loopback card, installed on the first call (before the program starts);
// lives to the end of the process.
vmic::SimulatedVirtualMicDriver &simulatedVirtualMic();

// The program's cameras are moving test patterns of the size asked for and
// its microphones a 1 kHz tone, from the first capture on. `marks`, when
// given, is a filter chain drawn over the pattern (a fixed mark that shows
// which way round the picture is).
void generatedCaptures(const QString &marks = {});

// What a user can do with the program's main window.
class Driver
{
public:
    QQuickWindow *window() const;
    // The item with the object name, a visible one first; null for none.
    QQuickItem *find(const QString &name) const;
    // A property of the item of the name as it stands now (a visible one
    // first); invalid for none. Lists and loaders make their items anew as
    // the program runs, so a pointer held across a wait may dangle: waits
    // read through this.
    QVariant propertyOf(const QString &name, const char *property) const;
    // Every item whose object name starts with the prefix, visible or not.
    QList<QQuickItem *> findAll(const QString &prefix) const;
    // Waits until a visible item of the name shows; fails the test if none
    // does in time.
    QQuickItem *waitForItem(const QString &name, int ms = kWaitMs);
    // Runs the program until the condition holds or the time is up.
    bool waitUntil(const std::function<bool()> &condition, int ms = kWaitMs);
    // Lets the program run for a while: what must not happen had its chance.
    void run(int ms);
    // Time since the program was started (its main called).
    qint64 sinceStartMs() const;
    // Runs the program until three grabs of the item some 300 ms apart
    // differ clearly one from the next: its picture moves.
    bool waitForMovingPicture(QQuickItem *item, int ms = kWaitMs);
    // The preview's tile once it shows a moving picture; fails the test and
    // gives null when it does not in time.
    QQuickItem *waitForPreview();

    // A left click at the item's centre, or at `at` in its coordinates, in
    // whichever of the program's windows holds the item.
    void click(QQuickItem *item);
    void click(QQuickItem *item, QPointF at);
    // Presses at `from`, moves in steps to `to` and releases there, in the
    // item's coordinates.
    void drag(QQuickItem *item, QPointF from, QPointF to);
    // Presses and holds for `ms`, then releases.
    void hold(QQuickItem *item, int ms);

    // The window as shown, cut to the item.
    QImage grab(QQuickItem *item = nullptr);
    // With TAVRO_JOURNEY_SHOTS naming a folder, saves the window there as
    // "<name>-light.png" and "<name>-dark.png": the theme is switched as the
    // settings switch it, without storing it, and then put back.
    void saveShots(const QString &name);
    // Closes the window as its close button does.
    void closeWindow();
    // Prints the visible items with object names (for writing journeys).
    void dump() const;

    // The item with the object name in one of the program's windows other
    // than the main one (the title-bar window, popups), a visible one
    // first; null for none.
    QQuickItem *findOutside(const QString &name) const;
};

// The product id of the simulated PTZ camera the journeys plug in.
constexpr std::uint16_t kPtzCamera = 0x00C0;

// Steps a user takes in several journeys; each fails the test where a step
// cannot be taken.
// Waits until the camera's card is listed and checked: the controlled one.
bool waitForControlledCamera(Driver &d, const QString &key);
// Switches the virtual camera on from the output panel, answering the
// landscape question with yes.
void turnVirtualCameraOn(Driver &d);
// Presses record on the output panel, answers the landscape question with
// yes, and waits until the record mark shows a recording.
bool startRecording(Driver &d);
// Whether the record mark shows a recording: the round mark turns into a
// square.
bool recordingShown(const Driver &d);
// The recording's clock as shown, and a wait until it shows `time` ("hh:mm:ss") or later.
QString recordingClock(const Driver &d);
bool waitForRecordingClock(Driver &d, const char *time);

// The port of the discovery group the program's network scans use on
// loopback, the same for the whole process: an emulated network device
// joins it.
quint16 discoveryPort();

// Starts the program with the script queued for its first turn and returns
// what its main returns. After the script the window is closed if it is
// still open.
int runProgram(const std::function<void(Driver &)> &script);

// The fraction of sampled pixels that differ clearly between two pictures
// of the same size.
double changedFraction(const QImage &a, const QImage &b);

// What the program remembers of a wireless camera whose Wi-Fi was set up in
// an earlier run, written before the program starts; fails the test when it
// cannot be written.
void rememberWirelessCamera(const QString &key, std::uint16_t productId, const QString &name, const QString &serial);

// The virtual camera, once on, writes the canvas at its size to the
// machine's loopback device and the picture moves; fails the test where it
// does not.
void expectVirtualCameraMovingAtCanvasSize(Driver &d);

} // namespace tavro::journey
