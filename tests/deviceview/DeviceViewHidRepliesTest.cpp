// The device view controller's handling of its cameras' HID answers, with
// simulated cameras under the real USB device manager: which camera a report
// belongs to, what its handler caches, signals and reads back, and the
// status reports that the controlled camera's image values follow.

#include "CameraRig.h"
#include "ControllerAccess.h"
#include "HidRequestLog.h"

#include "support/LogCapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using Access = VXDeviceViewControllerTestAccess;
using deviceview_test::Camera;
using deviceview_test::Rig;
using tavro::test::HidBytes;
using tavro::test::LogCapture;

namespace {

constexpr int kWaitMs = 20000;

// Camera roles in the rig.
constexpr int kControlled = 0; // 0x00C0
// Each role is an index into `cameras`, in the order SetUp plugs them. The twin has the controlled
// camera's product id, so only the serial number, R1 or R2, tells their reports apart.
constexpr int kTwin = 1;       // 0x00C0 with another serial number
constexpr int kVersion1 = 2;   // 0x0110
constexpr int kRollCamera = 3; // 0x00E1, version 2

// A report as the USB device manager hands it on: the head, four framing
// bytes and the payload, padded to `size` (never cut below the payload).
QByteArray report(const HidBytes &head, const HidBytes &payload, int size = 32)
{
    QByteArray bytes;
    for (std::uint8_t byte : head)
        bytes.append(char(byte));
    // The head is zero-padded to eight bytes, so the payload always starts at byte 8. For example,
    // report({9, 4, 0, 7}, {1, 1}) gives 09 04 00 07 00 00 00 00 01 01 and then zeros up to 32
    // bytes.
    while (bytes.size() < 8)
        bytes.append('\0');
    for (std::uint8_t byte : payload)
        bytes.append(char(byte));
    // A size of 0 or 8 adds nothing after the payload, so the result ends exactly where the
    // payload ends. statusReport relies on this, and the eight-byte rows use it to send no payload
    // at all.
    while (bytes.size() < size)
        bytes.append('\0');
    return bytes;
}

// A version-1 report: the head and the value at byte 7.
QByteArray v1Report(std::uint8_t id, std::uint8_t value, int size = 32)
{
    // The version-1 head {7, 6, id, 0} is padded to eight bytes like any other. With size 8 the
    // report is exactly 07 06 id 00 00 00 00 value.
    QByteArray bytes = report({7, 6, id, 0}, {}, size);
    // Byte 7 is the last framing byte. Version-1 values live there, not in a payload.
    bytes[7] = char(value);
    return bytes;
}

// Flattens a cached record into one line, so a whole record can be compared and printed in one
// expectation. A missing record gives "none", which never equals a real record's line.
QString summary(const std::optional<VXHidConfig> &hid)
{
    if (!hid)
        return QStringLiteral("none");
    const SquareInfo square = hid->focusWaySquareInfo();
    return QStringLiteral("focus %1 %2.%3.%4.%5 flips %6 %7 locks %8 %9 %10 music %11 %12 mode %13 privacy %14")
        .arg(int(hid->focusWay()))
        .arg(square.x)
        .arg(square.y)
        .arg(square.w)
        .arg(square.h)
        .arg(hid->isHorizontalFliped())
        .arg(hid->isVerticalFliped())
        .arg(hid->isEvLocked())
        .arg(hid->isWbLocked())
        .arg(hid->isFocusLocked())
        .arg(int(hid->musicMode()))
        .arg(int(hid->musicModeForUI()))
        .arg(int(hid->deviceMode()))
        .arg(hid->privacyTime());
}

// The expected line for any record that a row must leave alone. Comparing against it assumes that
// listing a camera leaves its record equal to a default-constructed one.
const QString kUntouched = summary(VXHidConfig());

class DeviceViewHidRepliesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Rig::instance();
        VXDeviceViewController::resetForTests();
        c = VXDeviceViewController::getInstance();
        // Static, so the four cameras are plugged only on the first SetUp in the process. Later
        // tests reuse the same list, and the size check below guards every test.
        static std::vector<Camera> plugged =
            Rig::instance().plug({{0x00C0, "R1"}, {0x00C0, "R2"}, {0x0110, "R3"}, {0x00E1, "R4"}});
        ASSERT_EQ(plugged.size(), 4u);
        cameras = plugged;
        listAll();
    }

    void TearDown() override
    {
        // Clears the listing and the HID controls. Records cached in one test therefore cannot
        // answer for a camera in the next.
        Access::devices(*c).clear();
        Access::hidControls(*c).clear();
    }

    // Lists the four cameras again with map keys 1 to 4 in rig order and makes the first one
    // controlled. It then wipes every simulated camera's request record, so sentBefore sees only
    // the requests sent after this call.
    void listAll()
    {
        Access::devices(*c).clear();
        // Key 1 goes to the controlled camera, which is the entry
        // UnknownSendersShortReportsAndUnlistedCameras removes.
        quint32 mapKey = 1;
        for (const Camera &camera : cameras)
            deviceview_test::listCamera(*c, camera, mapKey++, true);
        Access::setControlled(*c, cameras[kControlled].index);
        for (const Camera &camera : cameras)
            camera.hid->clearRecords();
    }

    // Delivers bytes as if the USB manager had read them from this camera, identified by vendor,
    // product id and serial. The length is passed separately, so a test can announce more or fewer
    // bytes than actually arrived.
    void receive(const Camera &camera, const QByteArray &bytes, size_t length)
    {
        Access::hidDataRecv(*c, deviceview_test::kVendor, camera.productId, QString::fromStdString(camera.serial),
                            bytes, length);
    }
    // The usual case: the announced length is the real size.
    void receive(const Camera &camera, const QByteArray &bytes) { receive(camera, bytes, bytes.size()); }

    // Turns a device index back into its serial, so signal text reads "save R1 6". An index
    // outside the rig falls back to its number and still shows up as a mismatch.
    QString nameOf(uint index) const
    {
        for (const Camera &camera : cameras) {
            if (camera.index == index)
                return QString::fromStdString(camera.serial);
        }
        return QString::number(index);
    }

    // The controller's signals about cached HID values, as text.
    QStringList *recordSignals()
    {
        // The log is heap-allocated because the lambdas keep only its pointer. stopRecording frees
        // it.
        auto *log = new QStringList;
        // Every connection below uses this object as its receiver. Deleting it in stopRecording
        // cuts all of them at once. As a child of the controller, it would otherwise live as long
        // as the controller does.
        auto *context = new QObject(c);
        using C = VXDeviceViewController;
        // Each entry names the signal and then its arguments as numbers. For example, a vertical
        // flip reported on becomes "flip 2 1".
        auto add = [log](const QString &line) { log->append(line); };
        QObject::connect(c, &C::sigActiveDeviceModeChanged, context, [add](DeviceMode m) { add(QString("mode %1").arg(int(m))); });
        QObject::connect(c, &C::sigActivePrivacyTimeChanged, context, [add](uint t) { add(QString("privacy %1").arg(t)); });
        QObject::connect(c, &C::sigUpdateLightStatus, context, [add](Z27tLightType t) { add(QString("light %1").arg(int(t))); });
        QObject::connect(c, &C::sigUpdatePresetBtn, context,
                [add](uchar i, DefaultPosMode m) { add(QString("preset %1 %2").arg(i).arg(int(m))); });
        QObject::connect(c, &C::sigToogleFocusWay, context, [add](FocusWay f, SquareInfo s) {
            add(QString("focus %1 %2.%3.%4.%5").arg(int(f)).arg(s.x).arg(s.y).arg(s.w).arg(s.h));
        });
        QObject::connect(c, &C::sigGetReverseSta, context,
                [add](ReverseType t, bool on) { add(QString("flip %1 %2").arg(int(t)).arg(on)); });
        QObject::connect(c, &C::sigGetLockSta, context,
                [add](FilterParamKey k, bool on) { add(QString("lock %1 %2").arg(int(k)).arg(on)); });
        QObject::connect(c, &C::sigToogleMusicMode, context,
                [add](MusicMode m, MusicMode ui) { add(QString("music %1 %2").arg(int(m)).arg(int(ui))); });
        QObject::connect(c, &C::sigUpdateGestureRecogSta, context,
                [add](GestureType t, uchar on) { add(QString("gesture %1 %2").arg(int(t)).arg(on)); });
        // Save and calibration signals carry a device index, which nameOf turns into the serial.
        // This is why these two lambdas capture the fixture.
        QObject::connect(c, &C::sigSaveDeviceConfig, context, [this, add](uint i, SceneConfigType t) {
            add(QString("save %1 %2").arg(nameOf(i)).arg(int(t)));
        });
        QObject::connect(c, &C::sigWBCalibrateOver, context, [this, add](FilterParamKey k, uint i, bool ok) {
            add(QString("calibrated %1 %2 %3").arg(int(k)).arg(nameOf(i)).arg(ok));
        });
        QObject::connect(c, &C::sigActiveFilterChanged, context, [add](int f) { add(QString("filter %1").arg(f)); });
        // Only the latest context is kept, so each recordSignals call must be matched by
        // stopRecording before the next call.
        signalContext_ = context;
        return log;
    }

    void stopRecording(QStringList *log)
    {
        // The connections are cut before the log is freed, so no late signal can write into freed
        // memory.
        delete signalContext_;
        delete log;
    }

    // A per-test copy of the plugged cameras, refilled in every SetUp.
    std::vector<Camera> cameras;
    // The controller singleton, fetched again after each reset.
    VXDeviceViewController *c = nullptr;

private:
    QObject *signalContext_ = nullptr;
};

} // namespace

TEST_F(DeviceViewHidRepliesTest, RepliesAreCachedSignalledAndReadBack)
{
    deviceview_test::ignoreHidReplies(*c);
    // One received report and everything it must cause. The strings in `sent` show a version-2
    // request as "head | payload" in hex, and a version-1 request as its eight raw bytes.
    struct Row
    {
        const char *name;
        int camera;
        QByteArray bytes;
        QString cached;        // the answering camera's record afterwards
        QStringList signalled; // in order
        QStringList sent;      // to the answering camera
    };
    // The record after an exposure lock (locks 1 0 0). Both the version-2 lock reply and the
    // eight-byte version-1 report with id 112 produce it.
    const QString ev = QStringLiteral("focus 0 0.0.0.0 flips 0 0 locks 1 0 0 music 0 0 mode 0 privacy 0");
    // In the first row, head 09 04 00 07 with payload 01 01 caches a horizontal flip on R2. Only
    // "save R2 6" is signalled, because flip, gesture and focus signals are expected only when the
    // controlled camera answers, while saves come from any camera. For focus modes, payload 1
    // caches 1, payload 2 caches 3 and keeps the window, and payloads 0 and 3 both cache 2 with an
    // empty window.
    const std::vector<Row> rows = {
        // Which camera answered: the serial number tells the twins apart.
        {"flip of the twin", kTwin, report({9, 4, 0, 7}, {1, 1}),
         "focus 0 0.0.0.0 flips 1 0 locks 0 0 0 music 0 0 mode 0 privacy 0", {"save R2 6"}, {}},
        {"flip of the controlled camera", kControlled, report({9, 4, 0, 7}, {2, 1}),
         "focus 0 0.0.0.0 flips 0 1 locks 0 0 0 music 0 0 mode 0 privacy 0", {"flip 2 1", "save R1 6"}, {}},
        {"automatic flip: shown and saved, not stored", kControlled, report({9, 4, 0, 7}, {4, 1}), kUntouched,
         {"flip 4 1", "save R1 6"}, {}},
        {"both flips", kControlled, report({9, 4, 0, 7}, {3, 1}),
         "focus 0 0.0.0.0 flips 1 1 locks 0 0 0 music 0 0 mode 0 privacy 0", {"flip 3 1", "save R1 6"}, {}},
        // Eight bytes: too short for every version-2 payload, enough for a
        // version-1 value.
        {"8-byte version-2 report", kControlled, report({9, 4, 0, 12}, {}, 8), kUntouched, {}, {}},
        {"8-byte version-1 report", kVersion1, v1Report(112, 1, 8), ev, {"save R3 6"}, {}},
        {"version-1 flip state", kVersion1, v1Report(51, 1),
         "focus 0 0.0.0.0 flips 1 0 locks 0 0 0 music 0 0 mode 0 privacy 0", {"save R3 6"}, {}},
        {"version-1 lock acknowledgement", kVersion1, v1Report(113, 0), kUntouched, {}, {"07 06 70 00 00 00 00 00"}},
        {"version-1 flip acknowledgement", kVersion1, v1Report(54, 1), kUntouched, {}, {"07 06 35 00 00 00 00 00"}},
        // A head of the other protocol version is not the camera's.
        {"version-2 head from a version-1 camera", kVersion1, report({9, 4, 0, 12}, {1, 0, 0, 0, 0}), kUntouched, {},
         {}},
        {"version-1 head from a version-2 camera", kControlled, v1Report(112, 1), kUntouched, {}, {}},
        {"device mode", kControlled, report({9, 1, 1, 1}, {1}),
         "focus 0 0.0.0.0 flips 0 0 locks 0 0 0 music 0 0 mode 1 privacy 0", {"mode 1"}, {}},
        {"device mode of another type", kRollCamera, report({9, 1, 1, 1}, {1}), kUntouched, {}, {}},
        {"privacy time", kControlled, report({9, 2, 1, 1}, {0x58, 0x02, 0, 0}),
         "focus 0 0.0.0.0 flips 0 0 locks 0 0 0 music 0 0 mode 0 privacy 600", {"privacy 600"}, {}},
        {"music mode", kControlled, report({9, 5, 0, 4}, {1}),
         "focus 0 0.0.0.0 flips 0 0 locks 0 0 0 music 1 1 mode 0 privacy 0", {"music 1 1", "save R1 6"}, {}},
        // None is answered with Live, which the views show at once.
        {"music mode None", kControlled, report({9, 5, 0, 4}, {0}),
         "focus 0 0.0.0.0 flips 0 0 locks 0 0 0 music 0 2 mode 0 privacy 0", {}, {"09 05 00 03 | 02"}},
        {"focus mode Face", kControlled, report({9, 4, 0, 2}, {1, 5, 6, 7, 8}),
         "focus 1 0.0.0.0 flips 0 0 locks 0 0 0 music 0 0 mode 0 privacy 0", {"focus 1 0.0.0.0", "save R1 6"}, {}},
        {"focus mode Custom with its window", kTwin, report({9, 4, 0, 2}, {2, 5, 6, 7, 8}),
         "focus 3 5.6.7.8 flips 0 0 locks 0 0 0 music 0 0 mode 0 privacy 0", {"save R2 6"}, {}},
        {"focus mode 0", kControlled, report({9, 4, 0, 2}, {0, 5, 6, 7, 8}),
         "focus 2 0.0.0.0 flips 0 0 locks 0 0 0 music 0 0 mode 0 privacy 0", {"focus 2 0.0.0.0", "save R1 6"}, {}},
        {"focus mode 3", kControlled, report({9, 4, 0, 2}, {3, 5, 6, 7, 8}),
         "focus 2 0.0.0.0 flips 0 0 locks 0 0 0 music 0 0 mode 0 privacy 0", {"focus 2 0.0.0.0", "save R1 6"}, {}},
        {"exposure lock", kControlled, report({9, 4, 0, 12}, {1, 0, 0, 0, 0}), ev, {"lock 2 1", "save R1 6"}, {}},
        {"white-balance lock", kControlled, report({9, 4, 0, 10}, {1}),
         "focus 0 0.0.0.0 flips 0 0 locks 0 1 0 music 0 0 mode 0 privacy 0", {"lock 7 1", "save R1 6"}, {}},
        {"focus lock", kControlled, report({9, 4, 0, 14}, {1}),
         "focus 0 0.0.0.0 flips 0 0 locks 0 0 1 music 0 0 mode 0 privacy 0", {"lock 11 1", "save R1 6"}, {}},
        {"gesture of the controlled camera", kControlled, report({9, 4, 2, 1}, {2, 1}), kUntouched, {"gesture 2 1"},
         {}},
        {"gesture of the twin", kTwin, report({9, 4, 2, 1}, {2, 1}), kUntouched, {}, {}},
        {"power-on mode cleared: the current position is stored", kTwin, report({9, 3, 1, 20}, {0}), kUntouched,
         {"preset 0 0"}, {"09 03 01 17 | "}},
        {"power-on mode at a position", kControlled, report({9, 3, 1, 20}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         kUntouched, {"preset 0 1"}, {}},
        {"preset 2", kControlled, report({9, 3, 1, 22}, {2, 0}), kUntouched, {"preset 2 0"}, {}},
        {"preset 0", kControlled, report({9, 3, 1, 22}, {0, 0}), kUntouched, {"preset 0 0"}, {}},
        {"preset 4", kControlled, report({9, 3, 1, 22}, {4, 0}), kUntouched, {"preset 4 0"}, {}},
        {"light: red", kControlled, report({9, 2, 2, 3}, {1, 0xFF, 0, 0xFF}), kUntouched, {"light 2"}, {}},
        {"light: blue", kRollCamera, report({9, 2, 2, 3}, {1, 0, 0, 0xFF}), kUntouched, {"light 0"}, {}},
        {"light: other", kControlled, report({9, 2, 2, 3}, {1, 0, 0xFF, 0}), kUntouched, {"light 1"}, {}},
        {"calibration done", kControlled, v1Report(116, 0x20), kUntouched, {"calibrated 7 R1 1"}, {}},
        {"calibration failed", kVersion1, v1Report(116, 0x10), kUntouched, {"calibrated 7 R3 0"}, {}},
        // Every acknowledgement reads its value back, whatever its status.
        {"exposure lock set", kControlled, report({9, 4, 0, 11}, {1}), kUntouched, {}, {"09 04 00 0c | "}},
        {"white-balance lock set", kTwin, report({9, 4, 0, 9}, {0}), kUntouched, {}, {"09 04 00 0a | "}},
        {"focus lock set", kControlled, report({9, 4, 0, 13}, {0}), kUntouched, {}, {"09 04 00 0e | "}},
        {"flip set", kControlled, report({9, 4, 0, 8}, {2, 0}), kUntouched, {}, {"09 04 00 07 | 02"}},
        {"focus mode set", kControlled, report({9, 4, 0, 1}, {0}), kUntouched, {}, {"09 04 00 02 | "}},
        {"device mode set", kControlled, report({9, 1, 1, 0}, {0}), kUntouched, {}, {"09 01 01 01 | "}},
        {"privacy time set", kControlled, report({9, 2, 1, 0}, {0}), kUntouched, {}, {"09 02 01 01 | "}},
        {"power-on mode set", kControlled, report({9, 3, 1, 19}, {0}), kUntouched, {}, {"09 03 01 14 | "}},
        {"gesture set", kControlled, report({9, 4, 2, 0}, {2, 0}), kUntouched, {}, {"09 04 02 01 | 02"}},
        {"music mode set", kTwin, report({9, 5, 0, 3}, {0}), kUntouched, {}, {"09 05 00 04 | "}},
        {"metering mode reply is not dispatched", kControlled, report({9, 4, 0, 4}, {1, 0, 0, 0, 0}), kUntouched, {},
         {}},
    };
    // Each row starts from a fresh listing with empty request records. No record, request or
    // signal carries over from the rows before it.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        listAll();
        const Camera &camera = cameras[row.camera];
        QStringList *log = recordSignals();
        receive(camera, row.bytes);
        // Shows which read-back each acknowledgement triggers. For example, lock acknowledgement
        // 0x0b re-reads 0x0c, flip acknowledgement 0x08 re-reads 0x07 with its type 02, and
        // version-1 acknowledgement 113 re-reads 0x70.
        EXPECT_EQ(deviceview_test::sentBefore(*c, camera), row.sent);
        // The logs are joined into text, so the order counts and a failure prints both sequences.
        EXPECT_EQ(log->join(QStringLiteral("; ")).toStdString(), row.signalled.join(QStringLiteral("; ")).toStdString());
        EXPECT_EQ(summary(c->getHidConfig(camera.index)), row.cached);
        // The other twin is never the one that answered.
        const Camera &other = cameras[row.camera == kTwin ? kControlled : kTwin];
        EXPECT_EQ(summary(c->getHidConfig(other.index)), kUntouched);
        stopRecording(log);
    }
}

TEST_F(DeviceViewHidRepliesTest, PresetAcknowledgementReadsTheLastSetPresetBack)
{
    deviceview_test::ignoreHidReplies(*c);
    const Camera &camera = cameras[kControlled];
    // The public setter sends "09 03 01 15 | 03 01" to the camera. The request record is not
    // cleared afterwards, so it stays in the expected list.
    c->setPresetPosMode(DefaultPosMode::Current, uchar(3), camera.index);
    // Setting the mode again, with preset 2, sends its own set request ("02 01"). It also becomes
    // the last preset set.
    Access::setPresetPosMode(*c, DefaultPosMode::Current, 2);
    // Acknowledgement 0x15 is answered by reading 0x16 for preset 2, the last one set, not preset
    // 3.
    receive(camera, report({9, 3, 1, 21}, {0}));
    EXPECT_EQ(deviceview_test::sentBefore(*c, camera),
              (QStringList{"09 03 01 15 | 03 01", "09 03 01 15 | 02 01", "09 03 01 16 | 02"}));
}

TEST_F(DeviceViewHidRepliesTest, UnknownSendersShortReportsAndUnlistedCameras)
{
    deviceview_test::ignoreHidReplies(*c);
    const Camera &camera = cameras[kControlled];
    LogCapture logs;
    QStringList *log = recordSignals();
    // No listed device has the serial "nobody". The report must produce exactly one warning with
    // the text below, and no cached value or signal.
    Access::hidDataRecv(*c, deviceview_test::kVendor, camera.productId, QStringLiteral("nobody"),
                        report({9, 4, 0, 12}, {1, 0, 0, 0, 0}), 32);
    EXPECT_EQ(logs.count(QtWarningMsg, QStringLiteral("无法找到匹配的设备，可能是一个未知设备")), 1);
    // Shorter than a head and its framing, or announced shorter than it is.
    receive(camera, report({9, 4, 0, 12}, {1, 0, 0, 0, 0}).left(7));
    // All 32 bytes are there, but only 7 are announced, so the announced length counts.
    receive(camera, report({9, 4, 0, 12}, {1, 0, 0, 0, 0}), 7);
    receive(camera, QByteArray());
    // Announced longer than what arrived: only what arrived is read.
    receive(camera, report({9, 4, 0, 12}, {1, 0, 0, 0, 0}).left(10), 64);
    EXPECT_EQ(summary(c->getHidConfig(camera.index)), kUntouched);
    EXPECT_TRUE(log->isEmpty()) << log->join(QStringLiteral("; ")).toStdString();

    // A camera that is attached but not listed stores nothing, yet its
    // acknowledgement is still read back.
    Access::devices(*c).remove(1);
    // The lock reply stores nothing and signals nothing for an unlisted camera.
    receive(camera, report({9, 4, 0, 12}, {1, 0, 0, 0, 0}));
    // The acknowledgement still sends the 0x0c read-back, which is the only request recorded.
    receive(camera, report({9, 4, 0, 11}, {0}));
    EXPECT_TRUE(log->isEmpty()) << log->join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(deviceview_test::sentBefore(*c, camera), QStringList{"09 04 00 0c | "});
    stopRecording(log);
}

// This test does not call ignoreHidReplies. The twin pushes its reply through the real USB device
// manager, which delivers it asynchronously.
TEST_F(DeviceViewHidRepliesTest, CamerasAnswersReachTheControllerThroughTheUsbManager)
{
    const Camera &camera = cameras[kTwin];
    camera.hid->pushMessage({9, 4, 0, 12}, {1, 0, 0, 0, 0});
    // Polls until the twin's record shows the exposure lock, for at most kWaitMs. The arrow
    // assumes the twin has a record.
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->getHidConfig(camera.index)->isEvLocked(); }, kWaitMs));
    // The controlled camera shares the product id but must stay unlocked.
    EXPECT_FALSE(c->getHidConfig(cameras[kControlled].index)->isEvLocked());
}

TEST_F(DeviceViewHidRepliesTest, StandAloneFlipAcknowledgementAnnouncesTheFlipOff)
{
    QSignalSpy flips(c, &VXDeviceViewController::sigGetReverseSta);
    // A flip-set acknowledgement with type 2, off, announces one flip signal.
    Access::setReverseStaAck(*c, report({9, 4, 0, 8}, {2, 0}));
    // Seven bytes are too short and announce nothing.
    Access::setReverseStaAck(*c, report({9, 4, 0, 8}, {2, 0}).left(7));
    // Head 0x07 is a flip reply, not an acknowledgement. This handler does not announce it.
    Access::setReverseStaAck(*c, report({9, 4, 0, 7}, {2, 0}));
    ASSERT_EQ(flips.count(), 1);
    EXPECT_EQ(flips.at(0).at(0).value<ReverseType>(), ReverseType::Vertical);
    EXPECT_FALSE(flips.at(0).at(1).toBool());
}

// A status report: its flag bytes, one a bit, the first the highest.
QByteArray statusReport(std::uint32_t word)
{
    // Builds the 24 flag bytes, each 0 or 1, from bit 23 down to bit 0. For example, 0x800000 sets
    // flag 0, 0x100000 sets flag 3, and 0x000008 sets flag 20.
    HidBytes flags;
    for (int bit = 23; bit >= 0; --bit)
        flags.push_back((word >> bit) & 1);
    // A size of 0 adds no padding, so the report is exactly 32 bytes: eight of head and framing,
    // then 24 flags.
    return report({9, 4, 0, 17}, flags, 0);
}

TEST_F(DeviceViewHidRepliesTest, StatusReportsMoveTheControlledCamera)
{
    deviceview_test::ignoreHidReplies(*c);
    const Camera &controlled = cameras[kControlled];
    const Camera &twin = cameras[kTwin];
    struct Row
    {
        const char *name;
        QByteArray bytes;
        int activeFilter; // the controlled camera's before the report
        std::optional<FilterParamKey> reread;
        QStringList signalled;
        const char *log;
    };
    const std::vector<Row> rows = {
        // A re-read value is saved when it arrives.
        {"brightness", statusReport(0x800000), 0, FilterParamKey::Brightness, {"filter 6", "save R1 5"},
         "remote status:BrightState"},
        {"brightness with the status filter active", statusReport(0x800000), 6, FilterParamKey::Brightness,
         {"save R1 5"}, "remote status:BrightState"},
        {"saturation", statusReport(0x100000), 0, FilterParamKey::Saturation, {"filter 6", "save R1 5"},
         "remote status:saturationState"},
        {"sharpness", statusReport(0x080000), 0, FilterParamKey::Sharpness, {"filter 6", "save R1 5"},
         "remote status:SharpenState"},
        {"zoom", statusReport(0x001000), 0, FilterParamKey::Zoom, {"save R1 5"}, "remote status:ZoomState"},
        {"focus", statusReport(0x000C00), 0, FilterParamKey::Focus, {"save R1 5"}, "remote status:FocusModeState"},
        {"two flags", statusReport(0x800008), 0, std::nullopt, {}, "remote status:unkonw"},
        {"eight bytes", report({9, 4, 0, 17}, {}, 8), 0, std::nullopt, {}, "remote status:unkonw"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        listAll();
        // The "filter 6" signal is expected only when the active filter was not already 6, as the
        // first two rows show. The zoom and focus rows expect none at all.
        Access::deviceConfig(*c, controlled.index).activeFilterIndex = row.activeFilter;
        LogCapture logs;
        QStringList *log = recordSignals();
        // Catches the re-read requests, which must name the controlled camera and the parameter
        // the flag stands for.
        QSignalSpy reads(c, &VXDeviceViewController::sigUvcChanged);
        // The twin reports; the controlled camera follows.
        receive(twin, row.bytes);
        // Waits until the controller's queued work has run, so the log line and the save have
        // happened.
        ASSERT_TRUE(Access::drainRunner(*c, kWaitMs));
        // Each report writes exactly one debug line naming what it was taken for. Two flags at
        // once and an empty report both give the same line.
        EXPECT_EQ(logs.count(QtDebugMsg, QString::fromUtf8(row.log)), 1);
        EXPECT_EQ(log->join(QStringLiteral("; ")).toStdString(), row.signalled.join(QStringLiteral("; ")).toStdString());
        if (row.reread) {
            ASSERT_EQ(reads.count(), 1);
            EXPECT_EQ(reads.at(0).at(0).toUInt(), controlled.index);
            EXPECT_EQ(reads.at(0).at(1).value<FilterParamKey>(), *row.reread);
        } else {
            EXPECT_EQ(reads.count(), 0);
        }
        stopRecording(log);
    }
}

TEST_F(DeviceViewHidRepliesTest, RollStatusShowsTheControlledCamerasFlips)
{
    deviceview_test::ignoreHidReplies(*c);
    const Camera &roll = cameras[kRollCamera];
    // The roll camera becomes controlled, while the status report below comes from another camera.
    Access::setControlled(*c, roll.index);
    QSignalSpy flips(c, &VXDeviceViewController::sigGetReverseSta);
    for (int value : {2, 0}) {
        // Changes the roll the rig reports for the roll camera before each status report.
        Rig::instance().setRoll(roll, value);
        // Flag 20 (0x000008) makes the controller announce the controlled camera's flip. Roll 2 is
        // expected to give Vertical on, and roll 0 Normal off.
        receive(cameras[kControlled], statusReport(0x000008));
    }
    ASSERT_EQ(flips.count(), 2);
    EXPECT_EQ(flips.at(0).at(0).value<ReverseType>(), ReverseType::Vertical);
    EXPECT_TRUE(flips.at(0).at(1).toBool());
    EXPECT_EQ(flips.at(1).at(0).value<ReverseType>(), ReverseType::Normal);
    EXPECT_FALSE(flips.at(1).at(1).toBool());
}

TEST_F(DeviceViewHidRepliesTest, BurstOfFilterChangesGivesOneImageReread)
{
    deviceview_test::ignoreHidReplies(*c);
    const Camera &controlled = cameras[kControlled];
    QSignalSpy reloads(c, &VXDeviceViewController::sigUvcParamsMapLoaded);
    QElapsedTimer sinceLast;
    for (int i = 0; i < 3; ++i) {
        // 0xFB0000 sets flags 0 to 4 and 6, several image values at once. The same report arrives
        // three times, 100 ms apart.
        receive(cameras[kTwin], statusReport(0xFB0000));
        // Restarted after each report, so the elapsed time counts from the last report of the
        // burst.
        sinceLast.start();
        QTest::qWait(100);
    }
    // A refresh timer is pending once the burst has ended.
    ASSERT_TRUE(Access::uvcRefreshTimer(*c));
    ASSERT_TRUE(reloads.wait(kWaitMs));
    // Timers may fire a little early, never much.
    EXPECT_GE(sinceLast.elapsed(), 900);
    // The timer is gone once it has fired.
    EXPECT_FALSE(Access::uvcRefreshTimer(*c));
    ASSERT_TRUE(Access::drainRunner(*c, kWaitMs));
    // Waits a further 200 ms so that a second reload, if any, would be counted.
    QTest::qWait(200);
    ASSERT_EQ(reloads.count(), 1);
    EXPECT_EQ(reloads.at(0).at(0).toUInt(), controlled.index);
    // The image parameters only.
    const auto map = reloads.at(0).at(1).value<QMap<FilterParamKey, FilterParam>>();
    EXPECT_TRUE(map.contains(FilterParamKey::Brightness));
    EXPECT_FALSE(map.contains(FilterParamKey::Zoom));
}
