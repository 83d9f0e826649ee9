// A network camera selected on the manager: the emulated device on loopback
// answers the push request, a child ffmpeg sends its RIST stream to the
// program's play address, and the picture reaches the engine's canvas.

#include "AvDeviceTestSupport.h"

#include "RistSender.h"
#include "support/NetDeviceFixture.h"

#include "app/code/controller/media/MediaCapturer.h"
#include "app/code/controller/media/MediaCaptureContext.h"
#include "app/code/obs_core/ObsInjectPacer.h"
#include "app/code/tool/utils/VXNtpServer.h"
#include "support/ThreadGate.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <functional>

using namespace avdevice_test;
using tavro::test::NetDeviceEmulator;
using tavro::test::RistSender;

namespace {

// The replies the emulated device gives. The tests treat kAccepted as a push the device takes,
// since a capture follows it, and kRefused as one it turns down, since the start then fails. The
// stream id and URL fields are not checked by any test here.
const QByteArray kAccepted = R"({"status_code":32,"rist_stream_id":4,"rist_url":""})";
const QByteArray kRefused = R"({"status_code":64,"rist_stream_id":0,"rist_url":""})";
const QByteArray kStopped = R"({"status_code":32})";

// Every test starts with a running engine bed and a device that is connected, verified,
// time-synchronised and known to the manager as "NET_<index>". Every start and stop result the
// manager signals for any camera is recorded in starts and stops.
class NetworkCamera : public tavro::test::NetDeviceFixture
{
protected:
    void SetUp() override
    {
        // Skips the test before the base fixture or the engine starts anything, when no engine is
        // available.
        TAVRO_SKIP_WITHOUT_ENGINE();
        NetDeviceFixture::SetUp();
        // The engine runs before the camera is added, so AvDeviceInfoAdd can place the camera's
        // source on a live canvas.
        bed.start();
        ASSERT_FALSE(HasFatalFailure());
        VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
        // Every audio input lookup answers with the same fixed setting, whatever index is asked
        // for.
        VXMediaController::getInstance()->setAudioInputLookup(
            [](uint) { return VXMediaController::AudioInputSetting{100.0, 0.0}; });
        device = connectVerified(emulator);
        ASSERT_TRUE(device);
        // The device's time-sync request is answered here, and SetUp waits until the device
        // reports itself synced. Tests that need an unsynced camera must relink it first.
        emulator.sendReplies({{6, 7, 0, kStopped}});
        ASSERT_TRUE(tavro::test::pumpUntil([&] { return device->isNtpSynced(); }));
        camIndex = device->index;
        // The rest of the fixture assumes the emulated device's index is classed as a network
        // device index.
        ASSERT_TRUE(NetDeviceManager::isNetDeviceIndex(camIndex));
        avdevice_test::manager().AvDeviceInfoAdd(camIndex, QStringLiteral("NET_%1").arg(camIndex));
        // relays is the context object of both connections, so Qt drops them when relays is
        // destroyed. Starts keep the success flag, so a test can wait for a failed start as well
        // as a good one.
        QObject::connect(&avdevice_test::manager(), &AvDeviceManager::startVideoCapturerDone, &relays,
                         [this](bool success, uint index) { starts.append({success, index}); });
        QObject::connect(&avdevice_test::manager(), &AvDeviceManager::stopVideoCapturerDone, &relays,
                         [this](bool, uint index) { stops.append(index); });
    }

    // Filters the emulator's record of all requests to module 6, group 4 and the given id, keeping
    // the emulator's order, so front() is the earliest. The tests use id 4 for pushes, whose JSON
    // carries the video settings, and id 5 for stops.
    QList<NetDeviceEmulator::Request> requests(int id) const
    {
        QList<NetDeviceEmulator::Request> found;
        for (const NetDeviceEmulator::Request &request : emulator.requests()) {
            if (request.module == 6 && request.group == 4 && request.id == id)
                found.append(request);
        }
        return found;
    }

    // The picture the emulated device sends once its push was accepted
    // reaches the canvas.
    void expectPictureArrives()
    {
        // The sender lives only until this call returns, so the capture start and the picture must
        // both be seen inside it.
        RistSender sender(int(device->ristPort), RistSender::Options{});
        ASSERT_TRUE(sender.running()) << sender.log();
        // Waits up to 30 s for a successful start of this camera. On failure it prints the
        // sender's log and every captured warning.
        ASSERT_TRUE(eventually([&] { return starts.contains(std::make_pair(true, camIndex)); }, std::chrono::seconds(30)))
            << sender.log() << log.matching(QtWarningMsg, "").join('\n').toStdString();
        const auto bars = [](const tavro::test::ObsEngine::Picture &picture) {
            return showsColourBars(picture, 0, 0, 320, 180);
        };
        // Passes once any canvas picture shows colour bars in its 320 x 180 top-left region within
        // 20 s.
        EXPECT_TRUE(bed.engine->waitForPicture(bars, std::chrono::seconds(20)).has_value());
    }

    // Its link goes and comes back: verified, no longer time-synchronised.
    void relink()
    {
        emulator.closeLink();
        // State 0 is what the tests reach after a closed link, before connecting again.
        ASSERT_TRUE(tavro::test::pumpUntil([&] { return device->getState() == 0; }));
        device->connectManually();
        ASSERT_TRUE(tavro::test::pumpUntil([&] { return device->getState() == 6; }));
        // A fresh link has lost its time sync. The caller relies on this to make the device sync
        // again.
        ASSERT_FALSE(device->isNtpSynced());
    }

    QString sourceUuid() const
    {
        // Looks the source up in the manager's active scene, so it matches the scene the
        // capturer's source was placed in.
        return obs().sourceUuid(obs().getSourceByCamIndex(avdevice_test::manager().activeSceneHandle(), camIndex).sourceHandle());
    }

    std::shared_ptr<VXNetDevice> device;
    uint camIndex = 0;
    EngineBed bed;
    tavro::test::LogCapture log;
    QList<std::pair<bool, uint>> starts;
    QList<uint> stops;
    // Members are destroyed in reverse order of declaration, so relays and its connections go
    // before starts and stops, the lists they append to.
    QObject relays;
    VXGlobalSignalSlot *signalBus = VXGlobalSignalSlot::getInstance();
};

} // namespace

TEST_F(NetworkCamera, WaitsForItsParametersThenPushesCapturesAndStopsInOrder)
{
    emulator.script(6, 4, 4, {kAccepted});
    emulator.script(6, 4, 5, {kStopped});
    emit signalBus->selectedCameraChanged(camIndex, 0);
    // No input parameters are registered yet, so the open waits and says so exactly once.
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("network camera waits for its input parameters, camIndex: %1")
                                       .arg(camIndex)),
              1);
    // A fallback registration of mere defaults does not resume it.
    UIToAVConverter::getInstance()->getInputResolution(camIndex);
    // Gives a wrongly resumed open time to act before checking that no push went out and no
    // capturer exists.
    settle();
    EXPECT_TRUE(requests(4).isEmpty());
    EXPECT_FALSE(VXMediaController::getInstance()->hasMediaCapturer(camIndex));

    // Registers the camera's parameters, which resumes the waiting open. The push must carry width
    // 320, height 240, fps 25 and bitrate 900, as the checks below read from its JSON.
    UIToAVConverter::getInstance()->setInputParams(camIndex, {320, 240, 25, 900, 600, false});
    ASSERT_TRUE(eventually([&] { return !requests(4).isEmpty(); }));
    const QJsonObject push = QJsonDocument::fromJson(requests(4).front().json).object();
    EXPECT_EQ(push.value("video_width").toInt(), 320);
    EXPECT_EQ(push.value("video_height").toInt(), 240);
    EXPECT_EQ(push.value("video_fps").toInt(), 25);
    EXPECT_EQ(push.value("video_bitrate").toInt(), 900);

    // The device sends as soon as it has accepted.
    ASSERT_NE(device->ristPort, 0);
    RistSender::Options options;
    options.audio = true;
    // Audio is sent so the later mute has audio to take away.
    RistSender sender(int(device->ristPort), options);
    ASSERT_TRUE(sender.running()) << sender.log();

    VXMediaController *controller = VXMediaController::getInstance();
    ASSERT_TRUE(eventually([&] { return controller->hasMediaCapturer(camIndex); }));
    QString url;
    QString uuid;
    // The capturer lives on the controller's thread, so its info is read there.
    // BlockingQueuedConnection returns only after the lambda has run, so url and uuid are filled
    // before the checks.
    QMetaObject::invokeMethod(
        controller,
        [&] {
            if (MediaCapturer *capturer = controller->mediaCapturer(camIndex)) {
                url = capturer->getMediaCaptureInfo()->url;
                uuid = capturer->getMediaCaptureInfo()->uuid;
            }
        },
        Qt::BlockingQueuedConnection);
    // The capturer reads the device's RIST play address and feeds the camera's source in the
    // active scene.
    EXPECT_EQ(url, device->getRistPlayUrl());
    EXPECT_EQ(uuid, sourceUuid());

    ASSERT_TRUE(eventually([&] { return starts.contains(std::make_pair(true, camIndex)); }, std::chrono::seconds(30)))
        << sender.log() << log.matching(QtInfoMsg, "MediaCapture").join('\n').toStdString()
        << log.matching(QtWarningMsg, "").join('\n').toStdString();
    const auto bars = [](const tavro::test::ObsEngine::Picture &picture) {
        return showsColourBars(picture, 0, 0, 320, 180);
    };
    ASSERT_TRUE(bed.engine->waitForPicture(bars, std::chrono::seconds(20)).has_value());

    // Its microphone muted: the audio goes, the picture stays.
    avdevice_test::manager().onMicModeChanged(camIndex, MicPickupMode::Mute);
    // The mute reaches the controller exactly once for this camera.
    EXPECT_TRUE(eventually([&] {
        return log.count(QtInfoMsg, QStringLiteral("setMediaCapturerAudioMuted index: %1 muted: true").arg(camIndex))
               == 1;
    }));
    const std::int64_t injected = injectedFrameCount.load();
    // More than 10 further frames are injected after the mute, so the picture keeps flowing
    // without audio.
    EXPECT_TRUE(eventually([&] { return injectedFrameCount.load() > injected + 10; }));
    EXPECT_TRUE(controller->hasMediaCapturer(camIndex));

    // Deselected: the capturer goes before the device is told to stop.
    bool stoppedWhileCapturing = false;
    emit signalBus->selectedCameraChanged(0, camIndex);
    // Each poll sets the flag if a stop request is already recorded while the capturer still
    // exists. The wrong order is caught only if a poll falls between those two events.
    ASSERT_TRUE(eventually([&] {
        if (!requests(5).isEmpty() && controller->hasMediaCapturer(camIndex))
            stoppedWhileCapturing = true;
        return !requests(5).isEmpty();
    }));
    EXPECT_FALSE(stoppedWhileCapturing);
    EXPECT_FALSE(controller->hasMediaCapturer(camIndex));
    EXPECT_TRUE(eventually([&] { return stops.contains(camIndex); }));
}

TEST_F(NetworkCamera, ARefusedPushReportsTheFailureAndOpensNothing)
{
    // The device refuses the push, so the start must fail for this camera.
    emulator.script(6, 4, 4, {kRefused});
    UIToAVConverter::getInstance()->setInputParams(camIndex, {320, 240, 30, 800, 1000, false});
    emit signalBus->selectedCameraChanged(camIndex, 0);
    ASSERT_TRUE(eventually([&] { return starts.contains(std::make_pair(false, camIndex)); }));
    // Exactly one push is sent: a refusal is not retried.
    EXPECT_EQ(requests(4).size(), 1);
    EXPECT_EQ(log.count(QtCriticalMsg, "startRistPush NetDevice ack err"), 1);
    settle();
    EXPECT_FALSE(VXMediaController::getInstance()->hasMediaCapturer(camIndex));
    // The failed open leaves no capture context behind.
    EXPECT_TRUE(avdevice_test::manager().captureContexts().isEmpty());
}

TEST_F(NetworkCamera, AnOpenRetriesAVerificationThatFailedOnceAndWaitsForALateTimeSync)
{
    // The link goes and comes back; the device lets its verification time
    // out once, so the camera is listed unverified, its link up.
    emulator.closeLink();
    ASSERT_TRUE(tavro::test::pumpUntil([&] { return device->getState() == 0; }));
    // A silent verification answer lets the link's identity check time out. tick(1001) then moves
    // the device to state 8, and later answers are accepted so that a retry can pass.
    emulator.setVerifyAnswer(NetDeviceEmulator::VerifyAnswer::Silent);
    device->connectManually();
    ASSERT_TRUE(tavro::test::pumpUntil([&] { return device->getState() == 5; }));
    tick(1001);
    ASSERT_EQ(device->getState(), 8);
    emulator.setVerifyAnswer(NetDeviceEmulator::VerifyAnswer::Accept);
    emulator.script(6, 4, 4, {kAccepted});
    emulator.script(6, 4, 5, {kStopped});
    UIToAVConverter::getInstance()->setInputParams(camIndex, {320, 240, 30, 800, 1000, false});

    // The open first retries the verification, which brings the device to state 6, then waits for
    // the time sync. Both steps log once, and no push may go out before the sync.
    emit signalBus->selectedCameraChanged(camIndex, 0);
    ASSERT_TRUE(eventually([&] {
        return log.count(QtInfoMsg, QStringLiteral("network camera waits for its time sync, camIndex: %1").arg(camIndex))
               == 1;
    }));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("network camera not verified, its verification is tried again, "
                                                   "camIndex: %1")
                                       .arg(camIndex)),
              1);
    EXPECT_EQ(device->getState(), 6);
    EXPECT_TRUE(requests(4).isEmpty()) << "no push before the time sync";

    // The time sync answers late: the push follows.
    emulator.sendReplies({{6, 7, 0, kStopped}});
    // The late sync reply resumes the open: exactly one push, a capturer, and no failed start.
    VXMediaController *controller = VXMediaController::getInstance();
    ASSERT_TRUE(eventually([&] { return controller->hasMediaCapturer(camIndex); }));
    EXPECT_EQ(requests(4).size(), 1);
    EXPECT_FALSE(starts.contains(std::make_pair(false, camIndex)));

    emit signalBus->selectedCameraChanged(0, camIndex);
    EXPECT_TRUE(eventually([&] { return stops.contains(camIndex); }));
}

TEST_F(NetworkCamera, ACameraNotVerifiedYetIsWaitedForAndOnlyAFailedVerificationIsRetried)
{
    // Three ways the device answers its identity request, differing only in their second and third
    // fields: a late answer, a prompt one, and one whose first request goes unanswered.
    const NetDeviceEmulator::Answer lateVerification{kStopped, 1500, 0};
    const NetDeviceEmulator::Answer promptVerification{kStopped, 0, 0};
    const NetDeviceEmulator::Answer unansweredOnce{kStopped, 0, 1};
    // How the camera comes back after its link went, and how many identity
    // requests its link and its open cost together.
    struct Row
    {
        const char *name;
        int state;
        std::function<void()> enter;
        std::function<void()> release;
        int identityRequests;
    };
    // Each row gives the state the device is left in after its link comes back, how to reach it,
    // how to let it go on, and how many identity requests (module 1, group 0, id 5) the link and
    // the open cost together. Only the timed-out row costs 2: the link's unanswered request and
    // the open's retry.
    const Row rows[] = {
        {"connecting", 1,
         [&] {
             emulator.setRefuseConnections(true);
             device->connectManually();
         },
         [&] {
             // The attempt runs out, the next one connects.
             emulator.setRefuseConnections(false);
             // Runs out the refused attempt so the device is back at state 0 before it connects
             // again, this time accepted.
             tick(2001);
             tick();
             ASSERT_EQ(device->getState(), 0);
             device->connectManually();
         },
         1},
        {"verifying", 5,
         [&] {
             emulator.script(1, 0, 5, lateVerification);
             device->connectManually();
         },
         [] {}, 1},
        {"verification timed out", 8,
         [&] {
             // The link's identity request goes unanswered, the retry's not.
             emulator.script(1, 0, 5, unansweredOnce);
             device->connectManually();
             ASSERT_TRUE(tavro::test::pumpUntil([&] { return device->getState() == 5; }));
             tick(1001);
         },
         [] {}, 2},
    };
    emulator.script(6, 4, 4, {kAccepted});
    emulator.script(6, 4, 5, {kStopped});
    UIToAVConverter::getInstance()->setInputParams(camIndex, {320, 240, 30, 800, 1000, false});
    VXMediaController *controller = VXMediaController::getInstance();
    const QString waitsForSync = QStringLiteral("network camera waits for its time sync, camIndex: %1").arg(camIndex);
    const QString waitsForVerification =
        QStringLiteral("network camera waits for its verification, camIndex: %1").arg(camIndex);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        emulator.closeLink();
        // Each row starts from a closed link, whatever the row before left behind.
        ASSERT_TRUE(tavro::test::pumpUntil([&] { return device->getState() == 0; }));
        // The emulator's counts and the log add up across rows, so each row compares against
        // values taken before it acts.
        const int identityBefore = emulator.requestCount(1, 0, 5);
        row.enter();
        ASSERT_TRUE(tavro::test::pumpUntil([&] { return device->getState() == row.state; }));
        const qsizetype pushesBefore = requests(4).size();
        const int syncWaitsBefore = log.count(QtInfoMsg, waitsForSync);
        const int verificationWaitsBefore = log.count(QtInfoMsg, waitsForVerification);

        emit signalBus->selectedCameraChanged(camIndex, 0);
        // In every row the open first waits for the verification, even while the link is still
        // connecting. Only then is the row released.
        ASSERT_TRUE(eventually([&] { return log.count(QtInfoMsg, waitsForVerification) > verificationWaitsBefore; }));
        row.release();
        ASSERT_TRUE(eventually([&] { return log.count(QtInfoMsg, waitsForSync) > syncWaitsBefore; }))
            << "state " << device->getState();
        // Every row ends verified and waiting for the time sync, and the sync reply that follows
        // lets the push go.
        EXPECT_EQ(device->getState(), 6);
        emulator.sendReplies({{6, 7, 0, kStopped}});
        ASSERT_TRUE(eventually([&] { return controller->hasMediaCapturer(camIndex); }, std::chrono::seconds(30)))
            << log.matching(QtWarningMsg, "").join('\n').toStdString();
        EXPECT_EQ(requests(4).size(), pushesBefore + 1);
        EXPECT_EQ(emulator.requestCount(1, 0, 5) - identityBefore, row.identityRequests);
        EXPECT_FALSE(starts.contains(std::make_pair(false, camIndex)));

        emit signalBus->selectedCameraChanged(0, camIndex);
        ASSERT_TRUE(eventually([&] { return avdevice_test::manager().captureContexts().isEmpty()
                                            && !controller->hasMediaCapturer(camIndex); }));
        // Restores prompt verification answers for the next row's link. The timed-out row scripts
        // its own answer on entry.
        emulator.script(1, 0, 5, promptVerification);
    }
}

TEST_F(NetworkCamera, ACaptureThatEndedWithoutBeingAskedOpensAgainWhenChosenAgain)
{
    emulator.script(6, 4, 4, {kAccepted});
    emulator.script(6, 4, 5, {kStopped});
    UIToAVConverter::getInstance()->setInputParams(camIndex, {320, 240, 25, 900, 600, false});
    RistSender::Options options;
    emit signalBus->selectedCameraChanged(camIndex, 0);
    ASSERT_TRUE(eventually([&] { return !requests(4).isEmpty(); }));
    RistSender sender(int(device->ristPort), options);
    ASSERT_TRUE(sender.running()) << sender.log();
    ASSERT_TRUE(eventually([&] { return starts.contains(std::make_pair(true, camIndex)); }, std::chrono::seconds(30)))
        << sender.log();

    // Choosing it again while it captures changes nothing.
    emit signalBus->selectedCameraChanged(camIndex, camIndex);
    // Selecting the camera again while it captures sends no second push.
    settle();
    EXPECT_EQ(requests(4).size(), 1);

    // The capture ends without the manager asking: its record stays.
    VXMediaController *controller = VXMediaController::getInstance();
    // Stops the capture from the controller, without the manager asking. The stop is signalled,
    // but the manager keeps its capture context.
    controller->stopMediaCapturer(camIndex);
    ASSERT_TRUE(eventually([&] { return stops.contains(camIndex); }));
    ASSERT_FALSE(controller->hasMediaCapturer(camIndex));
    ASSERT_FALSE(avdevice_test::manager().captureContexts().isEmpty());

    // Selecting the camera again, with its context still kept, sends a stop for the old push and
    // then a new push.
    emit signalBus->selectedCameraChanged(camIndex, camIndex);
    ASSERT_TRUE(eventually([&] { return requests(4).size() == 2; }));
    EXPECT_EQ(requests(5).size(), 1) << "the device is told to stop its old push first";
    EXPECT_TRUE(eventually([&] { return controller->hasMediaCapturer(camIndex); }));

    emit signalBus->selectedCameraChanged(0, camIndex);
    EXPECT_TRUE(eventually([&] { return !controller->hasMediaCapturer(camIndex); }));
}

TEST_F(NetworkCamera, AnOpenWhosePreviousCaptureDoesNotGoAnswersAndTheNextChoiceOpens)
{
    using namespace std::chrono_literals;
    emulator.script(6, 4, 4, {kAccepted});
    emulator.script(6, 4, 5, {kStopped});
    UIToAVConverter *converter = UIToAVConverter::getInstance();
    converter->setInputParams(camIndex, {320, 240, 25, 900, 600, false});
    AvDeviceManager &avManager = avdevice_test::manager();
    // Shortens the wait for a previous capturer to go to 300 ms, so a held close fails quickly.
    avManager.setCapturerGoneDeadline(300ms);
    VXMediaController *controller = VXMediaController::getInstance();
    emit signalBus->selectedCameraChanged(camIndex, 0);
    ASSERT_TRUE(eventually([&] { return !requests(4).isEmpty(); }));
    RistSender sender(int(device->ristPort), RistSender::Options{});
    ASSERT_TRUE(sender.running()) << sender.log();
    ASSERT_TRUE(eventually([&] { return starts.contains(std::make_pair(true, camIndex)); }, 30s)) << sender.log();

    // The capturer's close is held on the controller's thread: the capturer
    // does not go.
    tavro::test::ThreadGate gate;
    // Queues a lambda that blocks on the shut gate on the controller's thread, so anything queued
    // there afterwards waits until the gate opens. Returns false if the lambda has not arrived
    // within 20 s.
    const auto holdTheController = [&] {
        gate.shut();
        const int before = gate.arrivals();
        QMetaObject::invokeMethod(controller, [&gate] { gate.arrive(); }, Qt::QueuedConnection);
        return gate.waitForArrivals(before + 1, 20s);
    };
    ASSERT_TRUE(holdTheController());
    // Chosen again at other settings: the reopen cannot open, and says so.
    converter->setInputParams(camIndex, {640, 360, 25, 900, 600, false});
    const int hidden = log.count(QtInfoMsg, "[VXOBSManager] hideLoadingOverlay");
    const auto asked = std::chrono::steady_clock::now();
    emit signalBus->selectedCameraChanged(camIndex, camIndex);
    // The reopen gives up, and the start is reported as failed.
    ASSERT_TRUE(eventually([&] { return starts.contains(std::make_pair(false, camIndex)); }));
    // Two waits of 300 ms: the old capture's close and the open.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    // After the failure the camera is not left marked as opening, and the loading overlay is
    // hidden exactly once more.
    EXPECT_FALSE(AvDeviceManagerTestAccess::isOpening(avManager, camIndex));
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] hideLoadingOverlay"), hidden + 1) << "the overlay goes";
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("network capture not opened, the previous one did not go, "
                                                     "camIndex: %1")
                                          .arg(camIndex)),
              1);

    // The capture goes once the controller is free; chosen again, the
    // camera opens.
    gate.open();
    // Opening the gate lets the queued close run, so the old capturer goes.
    ASSERT_TRUE(eventually([&] { return !controller->hasMediaCapturer(camIndex); }));
    const qsizetype pushes = requests(4).size();
    emit signalBus->selectedCameraChanged(camIndex, camIndex);
    ASSERT_TRUE(eventually([&] { return requests(4).size() == pushes + 1; }));
    EXPECT_TRUE(eventually([&] { return controller->hasMediaCapturer(camIndex); }));
    // The next open is a real one: no "already open" shortcut, since the capture went.
    EXPECT_EQ(log.count(QtInfoMsg, "camera already open at these settings"), 0);

    // Closed while a reopen waits: no longer opening, at once.
    ASSERT_TRUE(holdTheController());
    converter->setInputParams(camIndex, {320, 240, 25, 900, 600, false});
    // Settings that differ from 640 x 360 start a reopen that waits on the held controller.
    emit signalBus->selectedCameraChanged(camIndex, camIndex);
    ASSERT_TRUE(AvDeviceManagerTestAccess::isOpening(avManager, camIndex));
    emit signalBus->selectedCameraChanged(0, camIndex);
    // Deselecting clears the opening mark within the emit, before the controller is free again.
    EXPECT_FALSE(AvDeviceManagerTestAccess::isOpening(avManager, camIndex));
    gate.open();
    // Once the controller is free, the capture and its context both go.
    EXPECT_TRUE(eventually([&] { return avdevice_test::manager().captureContexts().isEmpty()
                                        && !controller->hasMediaCapturer(camIndex); }));
}

TEST_F(NetworkCamera, ACameraThatMissedItsTimeSyncIsAskedAgainAndItsPictureArrives)
{
    // The camera asks the program's time server, but misses the request
    // that its verification brought.
    VXNtpServer server;
    ASSERT_NE(server.localPort(), 0);
    // manager here is the base fixture's own member, not avdevice_test::manager(). It is pointed
    // at the real time server on its local port.
    manager->initialize(server.localPort());
    emulator.setTimeServerQueried(true);
    relink();
    // After the relink, the device drops the next time-sync request, the one that setNtpInfo
    // sends.
    emulator.ignoreTimeSyncRequests(1);
    manager->setNtpInfo(camIndex);
    emulator.script(6, 4, 4, {kAccepted});
    emulator.script(6, 4, 5, {kStopped});
    UIToAVConverter::getInstance()->setInputParams(camIndex, {320, 240, 30, 800, 1000, false});

    emit signalBus->selectedCameraChanged(camIndex, 0);
    // Only a second sync request, the one that is answered, lets the push go.
    ASSERT_TRUE(eventually([&] { return !requests(4).isEmpty(); })) << "no push after the second sync";
    EXPECT_TRUE(device->isNtpSynced());
    // Exactly two sync requests: the dropped one and the one asked for again.
    EXPECT_EQ(emulator.requestCount(6, 7, 0), 2);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("network camera's time sync is asked for again, camIndex: %1")
                                       .arg(camIndex)),
              1);
    // The resynced camera's stream still reaches the canvas.
    expectPictureArrives();

    emit signalBus->selectedCameraChanged(0, camIndex);
    EXPECT_TRUE(eventually([&] { return stops.contains(camIndex); }));
}
