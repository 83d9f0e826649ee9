// The device view controller's microphones and audio monitor on the real
// USB device manager: our own cameras with their microphones, other makers'
// USB microphones and the machine's own sound cards are simulated in the
// sysfs tree with their capture endpoints on the fake ALSA mixer.
//
// The controller, the model manager and the USB device manager live as long
// as the process; two cameras with microphones are plugged in before the
// model manager is made, so that its device list configures them.

#include "CameraRig.h"
#include "ControllerAccess.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/VXModelManager.h"
#include "app/code/model/device/DeviceControlHooks.h"
#include "frameworks/qt/device/usb_device/platform/UsbMicCtrl.h"
#include "support/FakeAlsaMixer.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using Access = VXDeviceViewControllerTestAccess;
using C = VXDeviceViewController;
using deviceview_test::Rig;
using tavro::test::FakeAlsaMixer;
using tavro::test::LogCapture;

namespace {

// Helpers plug, replug and unplug simulated microphones, then poll with QTest::qWaitFor until the
// USB device manager lists each endpoint and the controller's microphone map agrees, storing the
// listed index in a Mic. The fixture builds one static World the first time SetUp runs. That World
// holds two cameras with microphones, plugged before the scene files are written and before the
// model manager and controller singletons are made. Every SetUp copies that World into world_ and
// returns the controller to scene 0. Each test unplugs what it plugs, so the next one sees only
// the world's two microphones. The last test removes those too and must stay last.
constexpr int kWaitMs = 20000;
// Vendor and product ids for microphones of another maker; the tests expect records made from them
// to be common microphones with follow mode 2.
constexpr std::uint16_t kOtherVendor = 0x1234;
constexpr std::uint16_t kOtherProduct = 0x0042;

// A function-local static, so the mixer is built on the first call; every helper then shares this
// one instance.
FakeAlsaMixer &mixer()
{
    // Made before the USB device manager, which lives as long as the process.
    static FakeAlsaMixer instance;
    return instance;
}

// The test's view of one simulated microphone: the plug helpers fill in card, port and key, and
// waitListed fills in the index once the USB device manager lists the endpoint.
struct Mic
{
    // Stays 0 until waitListed matches the endpoint path; a camera plugged without a microphone
    // keeps 0, which MicrophoneOfACamera relies on.
    quint32 index = 0;
    // The device key the controller's record is expected to carry: makeDeviceKey of the USB ids
    // and serial, or the card's display name for a card of the machine.
    QString key;
    std::string card;
    // Taken from nextCard, so the first card made in the process is number 10, named Card10.
    int cardNumber = 0;
    // The USB port, empty for a card of the machine itself.
    std::string port;
    // Set only by plugMachineMic, to the platform device directory the sound card is placed under.
    std::string platformDir;
    // Index of the camera as the rig returned it, 0 when no camera was plugged or the rig returned
    // none.
    quint32 cameraIndex = 0;
};

// Counters that only grow, so each new plug gets a new port and card: the first camera is on port
// 1-1 (pre-increment), the first other maker's microphone on 5-1 (post-increment), and the first
// card is 10.
int nextCamera = 0;
int nextCard = 10;
int nextPort = 1;

// The endpoint path the USB device manager reports, used to find a microphone before its index is
// known; card Card10 gives hw:CARD=Card10,DEV=0.
std::string endpointPath(const Mic &mic)
{
    return "hw:CARD=" + mic.card + ",DEV=0";
}

// Waits until the USB device manager lists the microphone and then, once the
// controller exists, until the controller has it.
void waitListed(Mic &mic, bool controllerMade)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    // The list is then polled rather than read once, so a rescan that ends after this call returns
    // is still seen.
    EXPECT_TRUE(usb->reqRefreshDevices());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const VXMicDevice &listed : usb->getVxMicDevices()) {
                if (listed.path == endpointPath(mic)) {
                    // Written from inside the predicate through the reference capture, so the
                    // caller's Mic leaves with the listed index.
                    mic.index = listed.index;
                    return true;
                }
            }
            return false;
        },
        kWaitMs))
        << mic.card << " not listed";
    // False only while the fixture builds its world: calling C::getInstance() there would make the
    // controller before the model manager.
    if (controllerMade) {
        C &c = *C::getInstance();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Access::mics(c).contains(mic.index); }, kWaitMs));
    }
}

void addCard(Mic &mic, const std::string &name)
{
    // Takes the next number and the name Card<n>, then registers the card with the mixer under its
    // display name; the first call gives 10 and Card10.
    mic.cardNumber = nextCard++;
    mic.card = "Card" + std::to_string(mic.cardNumber);
    mixer().addCard(mic.cardNumber, mic.card, name);
}

// One of our cameras, with its microphone unless `withMic` is false.
Mic plugCamera(std::uint16_t productId, const std::string &serial, bool withMic, bool controllerMade = true)
{
    const std::vector<deviceview_test::Camera> cameras = Rig::instance().plug({{productId, serial}});
    Mic mic;
    // The microphone's port is numbered from nextCamera, pre-incremented, so the first camera
    // gives 1-1.
    mic.port = "1-" + std::to_string(++nextCamera);
    mic.key = VXModelManager::makeDeviceKey(deviceview_test::kVendor, productId, QString::fromStdString(serial));
    // The rig may return no camera; cameraIndex then stays 0.
    if (!cameras.empty())
        mic.cameraIndex = cameras.front().index;
    // Without a microphone nothing is added to the mixer or the tree and nothing waits, so index
    // stays 0.
    if (!withMic)
        return mic;
    addCard(mic, "Cam " + serial + " Mic");
    // The mixer holds the card before the tree shows it, so the endpoint already exists on the
    // mixer when the rescan lists it.
    Rig::instance().tree.addCameraMicrophone(mic.port, mic.cardNumber, mic.card);
    waitListed(mic, controllerMade);
    return mic;
}

// A USB microphone of another maker; its endpoint's reads fail when
// `readsFail` is set.
Mic plugOtherMic(const std::string &serial, bool readsFail = false)
{
    Mic mic;
    // Ports 5-1, 5-2 and so on, on a bus apart from the cameras' ports.
    mic.port = "5-" + std::to_string(nextPort++);
    mic.key = VXModelManager::makeDeviceKey(kOtherVendor, kOtherProduct, QString::fromStdString(serial));
    addCard(mic, "Other " + serial);
    // Set before the device appears in the tree, so the controller's first read of the endpoint
    // already fails.
    mixer().setReadsFail(mic.card, readsFail);
    Rig::instance().tree.addUsbDevice(mic.port, kOtherVendor, kOtherProduct, serial, "Other Mic");
    // The sound card is placed under interface 0 of the device; addInterface returns the directory
    // addSoundCard puts it in.
    Rig::instance().tree.addSoundCard(Rig::instance().tree.addInterface(mic.port, 0, 0x01, 0x01), mic.cardNumber,
                                      mic.card);
    waitListed(mic, true);
    return mic;
}

// A sound card of the machine itself, with no USB ids.
Mic plugMachineMic(const std::string &name)
{
    Mic mic;
    addCard(mic, name);
    // A card without USB ids is keyed by its name, so two machine cards with one name share a key.
    mic.key = QString::fromStdString(name);
    // port stays empty, which makes unplug delete the sysfs sound entries instead of removing a
    // USB device.
    mic.platformDir = Rig::instance().tree.addPlatformDevice("pci-" + mic.card);
    Rig::instance().tree.addSoundCard(mic.platformDir, mic.cardNumber, mic.card);
    waitListed(mic, true);
    return mic;
}

// Plugs a USB microphone in again on its port, with its card and serial.
void replugOtherMic(Mic &mic, const std::string &serial)
{
    // Same port, card number and card name as before, so the mixer element keeps what was changed
    // while the device was away; waitListed overwrites mic.index with whatever the manager lists
    // now.
    Rig::instance().tree.addUsbDevice(mic.port, kOtherVendor, kOtherProduct, serial, "Other Mic");
    Rig::instance().tree.addSoundCard(Rig::instance().tree.addInterface(mic.port, 0, 0x01, 0x01), mic.cardNumber,
                                      mic.card);
    waitListed(mic, true);
}

void unplug(const Mic &mic)
{
    // A USB microphone leaves with its device; a card of the machine has no port, so its sysfs
    // entries are deleted one by one.
    if (!mic.port.empty()) {
        Rig::instance().tree.removeUsbDevice(mic.port);
    } else {
        namespace fs = std::filesystem;
        const std::string sound = Rig::instance().tree.root() + "/class/sound/";
        const std::string n = std::to_string(mic.cardNumber);
        // The card, its capture entry and its playback entry; card 12 gives card12, pcmC12D0c and
        // pcmC12D0p.
        for (const std::string &entry : {"card" + n, "pcmC" + n + "D0c", "pcmC" + n + "D0p"})
            fs::remove(sound + entry);
    }
    EXPECT_TRUE(UsbDeviceManager::getInstance()->reqRefreshDevices());
    C &c = *C::getInstance();
    // Waits on the controller, not the manager, so the caller goes on only after the record under
    // the old index is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Access::mics(c).contains(mic.index); }, kWaitMs));
}

// The endpoint's volume as its control reads it.
float endpointVolume(const Mic &mic)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXMicDevice listed;
    // Gives -1 for an index the manager does not list, for a missing control and for a failed
    // read.
    if (usb->getMicDeviceByIndex(mic.index, listed) != 0)
        return -1.0f;
    const std::shared_ptr<UsbMicCtrl> ctrl = usb->getUsbMicCtrl(listed);
    float scalar = -1.0f;
    if (!ctrl || ctrl->getVolumeScalar(scalar) != 0)
        return -1.0f;
    return scalar;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // An ASSERT here returns only from writeFile, so a failed open does not stop the calling code.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray sceneFile(int order, const char *name)
{
    // The smallest scene the model manager reads: its name, its order and a device list with one
    // empty device.
    return QJsonDocument(QJsonObject{{"sceneName", name}, {"order", order}, {"deviceList", QJsonArray{QJsonObject{}}}})
        .toJson();
}

VXSceneAudioConfig storedAudio(const QString &path, int order)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    VXDeviceViewSceneConfig scene;
    // The scenes file is an object keyed by each scene's order as text, e.g. "2"; a missing file
    // or key gives a default audio config.
    scene.fromJson(QJsonDocument::fromJson(file.readAll()).object().value(QString::number(order)).toObject());
    return scene.audioConfig;
}

QStringList listedKeys(const QList<VXAudioDeviceConfig> &list)
{
    // Keeps the list's order, so tests compare the display order and not only membership.
    QStringList keys;
    for (const VXAudioDeviceConfig &mic : list)
        keys << mic.deviceKey;
    return keys;
}

// Two of our cameras with microphones, configured by the model manager.
struct World
{
    // The two configured cameras; their keys are what updateDeviceSettingOrder reorders in the
    // first test.
    Mic a;
    Mic b;
};

class DeviceViewAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Touching the mixer and the rig first makes them exist before any lazily built singleton.
        mixer();
        Rig::instance();
        // Runs once per process, on the first SetUp; later tests reuse the same cameras, so each
        // test leaves them plugged, except the last.
        static const World made = [] {
            World world;
            // Cameras 0x00C0 and 0x00E1 with serials MA and MB, plugged with controllerMade false,
            // so waitListed waits only on the USB device manager.
            world.a = plugCamera(0x00C0, "MA", true, false);
            world.b = plugCamera(0x00E1, "MB", true, false);
            // The scene files are written before VXModelManager::getInstance(), and the controller
            // is made only after the model manager.
            const QString config = FileStoreManager::getConfigPath();
            writeFile(config + QStringLiteral("scene_2.json"), sceneFile(2, "Studio"));
            writeFile(config + QStringLiteral("scene_3.json"), sceneFile(3, "Stage"));
            VXModelManager::getInstance();
            C::getInstance();
            return world;
        }();
        world_ = made;
        C &c = controller();
        // Each test starts in the normal scene 0; handOver then runs the events queued by the
        // switch.
        c.setActiveScene(0);
        handOver();
    }

    void TearDown() override
    {
        C &c = controller();
        // Returns to scene 0 and output mode 0, mix, since several tests switch to single-device
        // pickup.
        c.setActiveScene(0);
        c.setAudioOutPutMode(0, false);
    }

    static C &controller() { return *C::getInstance(); }
    static QString scenesFile() { return FileStoreManager::getConfigPath() + QStringLiteral("/deviceView.json"); }
    static void handOver() { QCoreApplication::processEvents(); }
    // Processes queued events first so a pending change reaches the scenes debouncer, then waits
    // until nothing is pending; true once the write has run or when there was none to run.
    static bool waitForScenesWrite()
    {
        handOver();
        Debouncer *debouncer = Access::saveScenesDebouncer(controller());
        return QTest::qWaitFor([debouncer] { return !debouncer->isPending(); }, kWaitMs);
    }

    World world_;
};

// --- arrival and display order

TEST_F(DeviceViewAudioTest, ArrivingMicrophonesAreRecordedAndListedInOrder)
{
    C &c = controller();
    // Two machine cards with the same name, to check that the displayed list shows only one of
    // them.
    const Mic own = plugCamera(0x00C0, "MC", true);
    const Mic other = plugOtherMic("OT1");
    const Mic desk1 = plugMachineMic("Desk Mic");
    const Mic desk2 = plugMachineMic("Desk Mic");

    struct Case
    {
        const char *name;
        Mic mic;
        bool hasUsbIds;
        bool isCommon;
        AudioFollowMode mode;
    };
    // Our own camera's microphone is expected in follow mode 0; every common microphone, with or
    // without USB ids, in mode 2.
    const std::vector<Case> cases = {
        {"own camera's", own, true, false, 0},
        {"other maker's", other, true, true, 2},
        {"machine's first", desk1, false, true, 2},
        {"machine's second", desk2, false, true, 2},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(Access::mics(c).contains(test.mic.index));
        const VXAudioDeviceConfig record = Access::mics(c).value(test.mic.index);
        EXPECT_EQ(record.deviceKey, test.mic.key);
        EXPECT_EQ(record.deviceIndex, std::int32_t(test.mic.index));
        EXPECT_EQ(record.hasUsbIds, test.hasUsbIds);
        EXPECT_EQ(record.isCommonMic, test.isCommon);
        EXPECT_EQ(record.mode, test.mode);
        EXPECT_EQ(record.volumeMax, 1.0);
        // The record's volume is the endpoint's scalar read at arrival; a failed read in
        // endpointVolume gives -1 and fails this check.
        EXPECT_NEAR(record.volume, endpointVolume(test.mic), 1e-6) << "read from the endpoint";
        EXPECT_FALSE(record.isMuted);
    }
    EXPECT_EQ(Access::mics(c).value(desk1.index).deviceName, "Desk Mic");

    // The configured cameras in the model's new order, then our own
    // microphone that no device claims, then the others by index; the two
    // machine microphones of one name are listed once, the lower index.
    QSignalSpy lists(&c, &C::sigGetAudCapDevicesList);
    VXModelManager::getInstance()->updateDeviceSettingOrder({world_.b.key, world_.a.key});
    // The list signal may already have been emitted inside updateDeviceSettingOrder, so the count
    // is checked before waiting.
    ASSERT_TRUE(lists.count() > 0 || lists.wait(kWaitMs));
    const QStringList expected = {world_.b.key, world_.a.key, own.key, other.key, desk1.key};
    EXPECT_EQ(listedKeys(Access::micsList(c)), expected);
    EXPECT_EQ(listedKeys(lists.last()[0].value<QList<VXAudioDeviceConfig>>()), expected);
    // The one entry for the two Desk Mic cards carries the lower index.
    EXPECT_EQ(Access::micsList(c).at(4).deviceIndex, std::int32_t(std::min(desk1.index, desk2.index)));

    // Restores the model's order and removes the four microphones, so later tests see only the
    // world's two.
    VXModelManager::getInstance()->updateDeviceSettingOrder({world_.a.key, world_.b.key});
    for (const Mic &mic : {own, other, desk1, desk2})
        unplug(mic);
}

TEST_F(DeviceViewAudioTest, EndpointThatCannotBeReadStillGivesARecord)
{
    C &c = controller();
    // readsFail is set, so every endpoint read fails from the start.
    const Mic mic = plugOtherMic("RF1", true);
    const VXAudioDeviceConfig record = Access::mics(c).value(mic.index);
    EXPECT_EQ(record.deviceKey, mic.key);
    EXPECT_FALSE(record.isMuted);
    EXPECT_EQ(record.volume, 0.0) << "a failed read gives 0";
    EXPECT_TRUE(listedKeys(Access::micsList(c)).contains(mic.key));
    unplug(mic);
}

TEST_F(DeviceViewAudioTest, EndpointChangesFromOutsideReachTheRecord)
{
    C &c = controller();
    const Mic &mic = world_.a;
    QSignalSpy mutes(&c, &C::sigMute);
    // Turning the switch off from outside must reach the controller as a mute, with sigMute
    // carrying the index and true.
    mixer().externalSetSwitch(mic.card, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.getIsMuted(mic.index); }, kWaitMs));
    ASSERT_FALSE(mutes.isEmpty());
    EXPECT_EQ(mutes.last()[0].toUInt(), mic.index);
    EXPECT_TRUE(mutes.last()[1].toBool());

    mixer().externalSetVolume(mic.card, 80);
    // Read through the control rather than taken as 80, so the expected value is in the same scale
    // as the record's volume.
    const float expected = endpointVolume(mic);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(Access::mics(c).value(mic.index).volume - double(expected)) < 1e-6; }, kWaitMs));
    // Switched back on so later tests find the microphone unmuted.
    mixer().externalSetSwitch(mic.card, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.getIsMuted(mic.index); }, kWaitMs));
}

// --- scene audio

TEST_F(DeviceViewAudioTest, ReplugInASceneGetsBackItsSavedSettings)
{
    C &c = controller();
    Mic mic = plugOtherMic("RP1");
    // With scene 2 active these settings are saved under scene 2 in the scenes file.
    c.setActiveScene(2);

    c.muteMicDevice(mic.index, true, false);
    c.setOffset(mic.index, 1.5, false);
    c.setFollowMode(mic.index, 0, false);
    c.setAudioDeviceVolume(mic.index, 0.3, true);
    // The stored file must hold the microphone under its key, muted and with offset 1.5, before it
    // is unplugged.
    ASSERT_TRUE(waitForScenesWrite());
    const VXSceneAudioConfig stored = storedAudio(scenesFile(), 2);
    ASSERT_TRUE(stored.micDevicesMap.contains(mic.key));
    EXPECT_TRUE(stored.micDevicesMap.value(mic.key).isMuted);
    EXPECT_EQ(stored.micDevicesMap.value(mic.key).offset, 1.5);

    unplug(mic);
    // Changed by another program while it was away.
    mixer().externalSetSwitch(mic.card, 1);
    mixer().externalSetVolume(mic.card, 90);
    // Back on the same port with the same serial, so it has the same key and finds scene 2's saved
    // settings.
    replugOtherMic(mic, "RP1");

    // Listed first; the saved settings reach the record and the endpoint a
    // moment later on a loaded machine.
    // The checks below say what is missing if the wait runs out.
    (void)QTest::qWaitFor(
        [&] {
            const VXAudioDeviceConfig now = Access::mics(c).value(mic.index);
            return now.isMuted && mixer().element(mic.card).switchOn == 0
                   && std::abs(endpointVolume(mic) - 0.3f) < 0.02f;
        },
        kWaitMs);
    const VXAudioDeviceConfig back = Access::mics(c).value(mic.index);
    EXPECT_TRUE(back.isMuted);
    EXPECT_EQ(back.offset, 1.5);
    EXPECT_EQ(back.mode, 0);
    EXPECT_NEAR(back.volume, 0.3, 1e-6);
    EXPECT_EQ(mixer().element(mic.card).switchOn, 0) << "the mute is written to the endpoint";
    EXPECT_NEAR(endpointVolume(mic), 0.3f, 0.02f) << "the volume is written to the endpoint";

    // In the normal scene a change is signalled but not saved.
    c.setActiveScene(0);
    // Waits for the save that the switch causes, then deletes the file so any later write would
    // show.
    ASSERT_TRUE(waitForScenesWrite());
    QFile::remove(scenesFile());
    QSignalSpy volumes(&c, &C::sigPickupVolumeChanged);
    c.setAudioDeviceVolume(mic.index, 0.5, true);
    // Signalled at once, inside the call.
    ASSERT_EQ(volumes.count(), 1);
    EXPECT_EQ(volumes.at(0)[1].toDouble(), 0.5);
    ASSERT_TRUE(waitForScenesWrite());
    // The file stays absent after the debouncer settles, so the normal scene's change was not
    // saved.
    EXPECT_FALSE(QFile::exists(scenesFile()));

    unplug(mic);
}

TEST_F(DeviceViewAudioTest, SceneSwitchLoadsTheScenesAudioOrStoresTheCurrentOne)
{
    C &c = controller();
    // Scene 2 carries audio of its own.
    Access::scenes(c)[2].withAudioConfig = true;
    Access::scenes(c)[2].audioConfig.monitorVolume = 70.0;
    Access::scenes(c)[2].audioConfig.isMuteMonitor = true;
    Access::scenes(c)[3].withAudioConfig = false;
    c.setMonitorVolume(40.0, false);
    c.setIsMuteMonitor(false, false);

    // Setting the active scene directly, instead of calling setActiveScene, lets
    // initSceneAudioConfig run alone for each case.
    Access::activeScene(c) = 3;
    Access::initSceneAudioConfig(c);
    EXPECT_EQ(Access::scenes(c)[3].audioConfig.monitorVolume, 40.0) << "the scene receives the current state";

    QSignalSpy volumes(&c, &C::sigMonitorVolumeChanged);
    Access::activeScene(c) = 2;
    Access::initSceneAudioConfig(c);
    EXPECT_EQ(c.getMonitorVolume(), 70.0);
    EXPECT_TRUE(Access::audio(c).isMuteMonitor);
    ASSERT_EQ(volumes.count(), 1);
    // Scene 2's 70 is applied and signalled once, as an int.
    EXPECT_EQ(volumes.at(0)[0].toInt(), 70);

    // Restores the normal scene and the default monitor state for the following tests.
    Access::activeScene(c) = 0;
    c.setIsMuteMonitor(false, false);
    c.setMonitorVolume(100.0, false);
}

// --- removal

TEST_F(DeviceViewAudioTest, RemovingTheSingleModeMicrophoneSelectsTheFirstAndSaves)
{
    C &c = controller();
    const Mic first = plugOtherMic("SM1");
    const Mic second = plugOtherMic("SM2");
    c.setActiveScene(2);
    // Output mode 1 is single-device pickup, with the second microphone chosen.
    c.setAudioOutPutMode(1, false);
    c.setActiveSingleModeMicDeviceIndex(second.index, false);

    QSignalSpy chosen(&c, &C::sigChangeActiveSingleModeMicDeviceIndex);
    // Removing the chosen microphone makes the controller pick the head of the displayed list.
    unplug(second);
    ASSERT_FALSE(Access::micsList(c).isEmpty());
    const quint32 head = quint32(Access::micsList(c).first().deviceIndex);
    EXPECT_EQ(c.getActiveSingleModeMicDeviceIndex(), head);
    ASSERT_EQ(chosen.count(), 1);
    // The signal carries the new index first, then the removed one.
    EXPECT_EQ(chosen.at(0)[0].toUInt(), head);
    EXPECT_EQ(chosen.at(0)[1].toUInt(), second.index);
    ASSERT_TRUE(waitForScenesWrite());
    // With scene 2 active the new choice is saved by key, not by index.
    EXPECT_EQ(storedAudio(scenesFile(), 2).activeSingleModeMicDeviceKey_, Access::micsList(c).first().deviceKey);

    unplug(first);
}

// --- setters and accessors

TEST_F(DeviceViewAudioTest, SettersSignalAsTheModeSaysAndIgnoreUnknownMicrophones)
{
    C &c = controller();
    const quint32 index = world_.a.index;
    QSignalSpy follow(&c, &C::sigFollowModeChanged);
    QSignalSpy followUi(&c, &C::sigFollowModeChangedUpdateUI);
    QSignalSpy offsets(&c, &C::sigAudioOffsetChanged);
    QSignalSpy mutes(&c, &C::sigMute);
    QSignalSpy volumes(&c, &C::sigPickupVolumeChanged);

    struct Case
    {
        AudioOutputMode outputMode;
        int followSignals;
    };
    // In single-device mode 1 only the UI signal fires; in mix mode 0 both do.
    for (const Case &test : {Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(int(test.outputMode));
        follow.clear();
        followUi.clear();
        c.setAudioOutPutMode(test.outputMode, false);
        c.setFollowMode(index, 2, false);
        EXPECT_EQ(follow.count(), test.followSignals);
        EXPECT_EQ(followUi.count(), 1);
        EXPECT_EQ(c.getFollowMode(index), 2);
    }
    c.setFollowMode(index, 0, false);
    // After another change the follow-mode map still lists the index.
    EXPECT_EQ(c.getFollowModeMap().keys().contains(index), true);

    follow.clear();
    followUi.clear();
    const QMap<quint32, VXAudioDeviceConfig> before = c.getMicDevicesMap();
    // 9999 is not a listed microphone: every setter returns without signalling or adding an entry.
    c.setFollowMode(9999, 0, false);
    c.setOffset(9999, 1.0, false);
    c.muteMicDevice(9999, true, false);
    c.setAudioDeviceVolume(9999, 0.2, false);
    EXPECT_EQ(follow.count() + followUi.count() + offsets.count() + mutes.count() + volumes.count(), 0);
    EXPECT_EQ(c.getMicDevicesMap().keys(), before.keys()) << "no entry is made for an unknown microphone";
    // Its getters give the defaults: follow mode 2, not muted, offset 0.
    EXPECT_EQ(c.getFollowMode(9999), 2);
    EXPECT_FALSE(c.getIsMuted(9999));
    EXPECT_EQ(c.getOffset(9999), 0.0);

    QSignalSpy monitor(&c, &C::sigMonitorVolumeChanged);
    c.setMonitorVolume(99.9, false);
    ASSERT_EQ(monitor.count(), 1);
    // 99.9 reaches the signal as 99.
    EXPECT_EQ(monitor.at(0)[0].toInt(), 99);
    // Restores the default of 100.
    c.setMonitorVolume(100.0, false);

    c.setIsMuteMonitor(false, false);
    QSignalSpy monitorMutes(&c, &C::sigIsMuteMonitorChanged);
    // Each toggle flips the state and signals it: true, then false again.
    Access::toggleMuteMonitor(c);
    Access::toggleMuteMonitor(c);
    ASSERT_EQ(monitorMutes.count(), 2);
    EXPECT_TRUE(monitorMutes.at(0)[0].toBool());
    EXPECT_FALSE(monitorMutes.at(1)[0].toBool());

    EXPECT_EQ(c.indexOfAudioOutputMode(1), 1);
    // 7 is no option id, so the lookup gives -1.
    EXPECT_EQ(c.indexOfAudioOutputMode(7), -1);
    ASSERT_EQ(c.getAudioModeOptions().size(), 2);
    EXPECT_EQ(c.getAudioModeOptions().at(1).name, "singer");

    VXAudioDeviceConfig fromFile;
    fromFile.fromJson(QJsonObject{{"volume", 0.456}, {"offset", 0.456}});
    // Volume is rounded to two decimals, 0.456 to 0.46, while offset keeps all three.
    EXPECT_DOUBLE_EQ(fromFile.volume, 0.46);
    EXPECT_DOUBLE_EQ(fromFile.offset, 0.456);
}

TEST_F(DeviceViewAudioTest, DialogAndOffsetTipFlags)
{
    C &c = controller();
    LogCapture log;
    QSignalSpy changes(&c, &C::sigAudioSetDialogVisibleChanged);
    c.setAudioSetDialogVisible(true);
    // Setting the same value twice signals and logs only once.
    c.setAudioSetDialogVisible(true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[AudioLevel] audioSetDialogVisible changed:"), 1);
    bool seen = false;
    // Read from another thread, the value set on this one is seen.
    std::thread reader([&] { seen = c.getAudioSetDialogVisible(); });
    reader.join();
    EXPECT_TRUE(seen);
    c.setAudioSetDialogVisible(false);
    EXPECT_EQ(changes.count(), 2);

    c.setIsShowOffsetTips(true);
    EXPECT_TRUE(c.getIsShowOffsetTips());
    // Switching to single-device pickup clears the tip flag.
    c.setAudioOutPutMode(1, false);
    EXPECT_FALSE(c.getIsShowOffsetTips()) << "no offsets in single-device pickup";
    c.setAudioOutPutMode(0, false);
    // The call with its default argument sets the flag to false.
    c.setIsShowOffsetTips();
    EXPECT_FALSE(c.getIsShowOffsetTips());
}

TEST_F(DeviceViewAudioTest, MicrophoneOfACamera)
{
    const Mic without = plugCamera(0x00E1, "NM", false);
    // The hook the controller installs must answer like the static method.
    const auto &hook = deviceControlHooks().micIndexByDeviceIndex;
    ASSERT_TRUE(hook);
    struct Case
    {
        const char *name;
        quint32 deviceIndex;
        quint32 micIndex;
    };
    // b has a microphone, the NM camera has none and 9999 is no camera; 0 means no microphone.
    for (const Case &test : {Case{"with its microphone", world_.b.cameraIndex, world_.b.index},
                             Case{"without", without.cameraIndex, 0}, Case{"unknown", 9999, 0}}) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(C::getMicIndexByDeviceIndex(test.deviceIndex), test.micIndex);
        EXPECT_EQ(hook(test.deviceIndex), test.micIndex);
    }
    // Guards the case table: if b's index were 0, the first case could not be told from the
    // others.
    EXPECT_NE(world_.b.index, 0u);
}

// Takes the two configured cameras away: the last test of the file.
TEST_F(DeviceViewAudioTest, LastMicrophoneGoneEmptiesTheListAndResetRestoresDefaults)
{
    C &c = controller();
    const Mic extra = plugOtherMic("LM1");
    // Scene 2 is active and the audio state is non-default everywhere, so the reset below has
    // something to undo and to save.
    c.setActiveScene(2);
    c.setAudioOutPutMode(1, false);
    c.setActiveSingleModeMicDeviceIndex(extra.index, false);
    c.setOffset(world_.a.index, 2.0, false);
    c.setFollowMode(extra.index, 0, false);
    c.setIsMonitorOn(true, false);
    c.setMonitorVolume(30.0, false);
    c.setIsMuteMonitor(true, false);

    QSignalSpy lists(&c, &C::sigGetAudCapDevicesList);
    // Every microphone leaves, the single-mode one last.
    for (const Mic &mic : {world_.a, world_.b, extra})
        unplug(mic);
    // After the last microphone leaves, the list is empty, the signal sends an empty list and no
    // microphone is chosen.
    EXPECT_TRUE(Access::micsList(c).isEmpty());
    ASSERT_FALSE(lists.isEmpty());
    EXPECT_TRUE(lists.last()[0].value<QList<VXAudioDeviceConfig>>().isEmpty());
    EXPECT_EQ(c.getActiveSingleModeMicDeviceIndex(), 0u);

    // The reset, with a microphone listed again.
    const Mic again = plugCamera(0x00C0, "MD", true);
    c.setOffset(again.index, 2.0, false);
    c.setFollowMode(again.index, 2, false);
    QSignalSpy monitor(&c, &C::sigChangeIsMonitorOn);
    QSignalSpy modes(&c, &C::sigChangeAudioOutPutMode);
    QSignalSpy mutes(&c, &C::sigIsMuteMonitorChanged);
    // Resets monitor, output mode, offsets, follow modes and the chosen microphone; each of the
    // three state signals fires once, and follow mode goes to 0 though it was set to 2.
    Access::initAudioConfig(c);
    EXPECT_FALSE(c.getIsMonitorOn());
    EXPECT_EQ(c.getMonitorVolume(), 100.0);
    EXPECT_FALSE(Access::audio(c).isMuteMonitor);
    EXPECT_EQ(c.getAudioOutPutMode(), 0);
    EXPECT_EQ(c.getOffset(again.index), 0.0);
    EXPECT_EQ(c.getFollowMode(again.index), 0);
    EXPECT_EQ(c.getActiveSingleModeMicDeviceIndex(), 0u);
    EXPECT_EQ(monitor.count(), 1);
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(mutes.count(), 1);

    // With scene 2 still active, the defaults are saved to it.
    ASSERT_TRUE(waitForScenesWrite());
    const VXSceneAudioConfig stored = storedAudio(scenesFile(), 2);
    EXPECT_FALSE(stored.isMonitorOn);
    EXPECT_EQ(stored.monitorVolume, 100.0);
    EXPECT_FALSE(stored.isMuteMonitor);
    EXPECT_EQ(stored.audioOutPutMode, 0);
}

} // namespace
