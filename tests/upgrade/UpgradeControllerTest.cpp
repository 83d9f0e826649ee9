/*
 * Checks the behaviour every upgrade controller inherits from the base class alone. A controller
 * built on it keeps the model it is given, emits nothing on its own, and signals release only from
 * stopUpgradeComplete. Destroying it clears the downloaded files of its own model and leaves other
 * models alone. The state and chip-type enums must cross queued connections made with string
 * signatures, and Qt needs their metatypes registered under exactly these names for that.
 */
#include "frameworks/upgrade/base/BaseDeviceUpgradeController.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"

#include <QMetaType>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Adds only a getter for the protected model_, so the base class's own behaviour is what gets
// tested.
class PlainController : public BaseDeviceUpgradeController
{
public:
    PlainController()
        : BaseDeviceUpgradeController(nullptr)
    {
    }
    VXUpgradeInfoModel *model() const { return model_; }
};

// Passes the states and chip codes on through connections made by name.
class Relay : public QObject
{
    Q_OBJECT
public:
    // These are atomic because the slots write them on the worker thread while the test thread
    // polls them.
    std::atomic<int> lastState{-1};
    std::atomic<int> lastIc{-1};
    std::atomic<bool> inOwnThread{false};

signals:
    void icStarted(UpgradeICType type);

public slots:
    void onState(UpgradeState state)
    {
        // Records whether the queued call ran on the thread the relay was moved to, rather than on
        // the emitter's thread.
        inOwnThread = QThread::currentThread() == thread();
        lastState = state;
    }
    void onIc(UpgradeICType type) { lastIc = type; }
};

} // namespace

TEST(UpgradeControllerContract, BaseAnswersAndDoesNothingElse)
{
    PlainController controller;
    EXPECT_EQ(controller.parent(), nullptr);
    EXPECT_TRUE(controller.canRelease());

    QSignalSpy progress(&controller, &BaseDeviceUpgradeController::sigProgressUpdate);
    QSignalSpy state(&controller, &BaseDeviceUpgradeController::sigUpgradeStatusChanged);
    QSignalSpy restart(&controller, &BaseDeviceUpgradeController::sigWaitingRestart);
    QSignalSpy hid(&controller, &BaseDeviceUpgradeController::sigSendHidCmd);
    QSignalSpy release(&controller, &BaseDeviceUpgradeController::sigReadyReleaseSelf);

    VXUpgradeInfoModel model(DeviceType(0x00DD), 1);
    EXPECT_TRUE(controller.initUpgradeModel(&model));
    EXPECT_EQ(controller.model(), &model);
    // None of these calls may emit anything; the spies are summed only after the event queue is
    // flushed.
    controller.startUpgradeDevice();
    controller.startUpgradeIC(CskIC);
    controller.startUpgradeIC(UpgradeICType(5));
    controller.onDeviceRestartComplete();
    controller.onDeviceVerUpdAck(0x20);
    controller.stopUpgrade();
    EXPECT_TRUE(controller.canRelease());
    // A zero wait still runs the event loop once, so any queued emission reaches the spies before
    // they are counted.
    QTest::qWait(0);
    EXPECT_EQ(progress.count() + state.count() + restart.count() + hid.count() + release.count(), 0);

    // The slot, reached by name as a stopping stage reaches it.
    ASSERT_TRUE(QMetaObject::invokeMethod(&controller, "stopUpgradeComplete"));
    // Both objects share this thread, so the emission is delivered directly and no wait is needed.
    EXPECT_EQ(release.count(), 1);
}

TEST(UpgradeControllerContract, DestructionClearsOnlyTheModelItWasGiven)
{
    VXUpgradeInfoModel given(DeviceType(0x00C0), 3);
    VXUpgradeInfoModel other(DeviceType(0x00C0), 3);
    for (VXUpgradeInfoModel *model : {&given, &other}) {
        model->addDownloadedFile("/fw/cam.img");
        model->addDownloadedFile("/fw/csk.bin");
    }
    QSignalSpy complete(&given, &VXUpgradeInfoModel::sigFileDownloadComplete);

    // Allocated on the heap so the destructor runs at a chosen point, while both models still hold
    // two files.
    auto *withModel = new PlainController;
    withModel->initUpgradeModel(&given);
    delete withModel;
    EXPECT_TRUE(given.findFilePath("cam").isEmpty());
    EXPECT_EQ(other.findFilePath("cam"), "/fw/cam.img");
    // The count starts again from nothing.
    given.addDownloadedFile("/fw/motor.hex");
    // The model needs three files, so one new file after clearing stays short of the count and no
    // completion signal fires.
    EXPECT_EQ(complete.count(), 0);

    delete new PlainController; // no model: nothing to touch
    EXPECT_EQ(other.findFilePath("csk"), "/fw/csk.bin");
}

TEST(UpgradeControllerContract, StatesAndChipCodesCrossQueuedConnectionsByName)
{
    PlainController controller;
    // String-based connections look parameter types up by name, so these names must resolve to the
    // same metatypes as the enums.
    EXPECT_EQ(QMetaType::fromName("UpgradeState"), QMetaType::fromType<UpgradeState>());
    EXPECT_EQ(QMetaType::fromName("UpgradeICType"), QMetaType::fromType<UpgradeICType>());

    QThread worker;
    worker.start();
    Relay relay;
    // The relay lives on the worker thread, so both queued connections deliver their calls there.
    relay.moveToThread(&worker);
    ASSERT_TRUE(QObject::connect(&controller, SIGNAL(sigUpgradeStatusChanged(UpgradeState)), &relay,
                                 SLOT(onState(UpgradeState)), Qt::QueuedConnection));
    ASSERT_TRUE(QObject::connect(&relay, SIGNAL(icStarted(UpgradeICType)), &relay, SLOT(onIc(UpgradeICType)),
                                 Qt::QueuedConnection));

    emit controller.sigUpgradeStatusChanged(UpgradeSucceeded);
    emit relay.icStarted(MotorIC);
    // Polls for up to 5000 ms; both values can arrive only through the worker's event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return relay.lastState == UpgradeSucceeded && relay.lastIc == MotorIC; },
                                5000));
    EXPECT_TRUE(relay.inOwnThread);

    // The thread is stopped and joined so it no longer runs when relay and worker are destroyed at
    // the end of the scope.
    worker.quit();
    worker.wait();
}

#include "UpgradeControllerTest.moc"
