// The staged controller's own rules over scripted stages: which stages are
// needed, the overall progress, the routing of the device's answers, the
// end of the run and the stop.

#include "app/code/controller/upgrade/StagedUpgradeController.h"
#include "app/code/controller/upgrade/UpgradeStage.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"
#include "support/LogCapture.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tavro::test::LogCapture;

namespace {

// A stage that records what the controller asks of it into a shared list,
// as "<name>:<call>", and reports only when the test makes it.
class ScriptedStage : public UpgradeStage
{
public:
    // Each stage appends to the list the test owns, so the calls of all stages of one controller
    // can be read in a single order.
    ScriptedStage(QObject *parent, QString name, QStringList *calls)
        : UpgradeStage(parent)
        , name_(std::move(name))
        , calls_(calls)
    {
    }

    // The model is ignored; returning acceptsModel lets a test make this stage refuse the init,
    // which fails the whole upgrade.
    bool init(VXUpgradeInfoModel *) override
    {
        note("init");
        return acceptsModel;
    }
    void startImmediately() override { note("start"); }
    void arm() override { note("arm"); }
    void trigger() override { note("trigger"); }
    // Whether a stop goes on is left to beginStop(). A stage that is not running reports its stop
    // at once; a running one waits for finishStop(), which is how the test holds the controller's
    // release back.
    void stop() override
    {
        note("stop");
        if (!beginStop())
            return;
        if (!running)
            reportStopComplete();
    }
    bool isRunning() override { return running; }
    void releaseControl() override { note("release"); }
    // acceptedIC starts at -1; a test sets it to the chip code this stage should be handed.
    bool acceptsIC(UpgradeICType type) override { return type == acceptedIC; }
    bool needWaitRestart() override { return waitsForRestart; }
    void onDeviceRestartComplete() override { note("restarted"); }
    // A nonzero value makes the controller arm this stage later, from the event loop, instead of
    // at once.
    int armDelayMs() override { return armDelay; }

    // The driver's run ends after a stop.
    void finishStop()
    {
        // Cleared before the report, so that isRunning() already answers false when the controller
        // hears that the stop is complete.
        running = false;
        reportStopComplete();
    }

    bool acceptsModel = true;
    bool running = false;
    bool waitsForRestart = false;
    int acceptedIC = -1;
    int armDelay = 0;

private:
    // For example, stage 1 arming records "1:arm".
    void note(const char *call) { calls_->append(name_ + ":" + call); }

    QString name_;
    QStringList *calls_;
};

class ScriptedController : public StagedUpgradeController
{
public:
    // Stages are named by their index and added in weight order. The list lets tests reach stage i
    // directly.
    ScriptedController(const QList<int> &weights, QStringList *calls)
        : StagedUpgradeController(nullptr)
    {
        for (int i = 0; i < weights.size(); ++i) {
            auto *stage = new ScriptedStage(this, QString::number(i), calls);
            list.append(stage);
            addStage(stage, weights[i]);
        }
    }

    ScriptedStage *stage(int i) const { return list[i]; }

    QList<ScriptedStage *> list;
};

// Every report of a controller in order: "progress:N", "state:N",
// "cmd:<first four bytes>", "restart", "release".
struct Reports
{
    explicit Reports(BaseDeviceUpgradeController *controller)
    {
        QObject::connect(controller, &BaseDeviceUpgradeController::sigProgressUpdate,
                         [this](int p) { list.append(QStringLiteral("progress:%1").arg(p)); });
        QObject::connect(controller, &BaseDeviceUpgradeController::sigUpgradeStatusChanged,
                         [this](UpgradeState s) { list.append(QStringLiteral("state:%1").arg(int(s))); });
        QObject::connect(controller, &BaseDeviceUpgradeController::sigSendHidCmd,
                         [this](const QByteArray &cmd, int length) {
                             // Only the first four bytes go into the text, as hex, followed by the
                             // length argument, for example "cmd:09090005/32".
                             list.append(QStringLiteral("cmd:%1/%2").arg(QString(cmd.left(4).toHex())).arg(length));
                         });
        QObject::connect(controller, &BaseDeviceUpgradeController::sigWaitingRestart,
                         [this] { list.append(QStringLiteral("restart")); });
        QObject::connect(controller, &BaseDeviceUpgradeController::sigReadyReleaseSelf,
                         [this] { list.append(QStringLiteral("release")); });
    }
    QStringList list;
};

class StagedControllerTest : public ::testing::Test
{
protected:
    // A model with the device's and the server's version texts.
    VXUpgradeInfoModel *model(const QString &local, const QString &remote)
    {
        // The remote record is a fixture member because the model keeps a pointer to it, and that
        // pointer must outlive this call.
        remote_.version = remote;
        model_.setRemoteInfo(&remote_);
        VXDeviceLocalInfo info;
        info.version = local;
        model_.setLocalInfo(info);
        return &model_;
    }

    // A started controller whose stages all run.
    std::unique_ptr<ScriptedController> started(const QList<int> &weights)
    {
        auto controller = std::make_unique<ScriptedController>(weights, &calls);
        EXPECT_TRUE(controller->initUpgradeModel(model("1.0.0", "2.0.0/2.0.0/2.0.0")));
        controller->startUpgradeDevice();
        // Cleared so that a test sees only what happens after the start.
        calls.clear();
        return controller;
    }

    QStringList calls;
    VXDeviceRemoteInfo remote_;
    VXUpgradeInfoModel model_{DeviceType(0xC8), 1};
    LogCapture log;
};

} // namespace

TEST_F(StagedControllerTest, NeedFlags)
{
    struct Case
    {
        const char *what;
        int stages;
        QString local;
        QString remote;
        QList<bool> needed;
        bool allRun; // "needCnt is zero"
    };
    // Each row gives the stage count, the device's and the server's version texts, the expected
    // need flag per stage, and whether the "needCnt is zero" line is expected.
    const Case cases[] = {
        {"camera chip equal, the audio chip has no local part", 2, "9.9.9/1.2.0", "1.2.0/3.4.0", {false, true}, false},
        {"an empty first chip part falls back to the device's version", 2, "1.0.0/0.0.0", "1.0.0/2.0.0",
         {false, true}, false},
        {"an older server image is flashed too", 2, "1.0.0/2.0.0/2.0.0", "1.9.0/2.0.0", {true, false}, false},
        {"all equal: every stage runs", 2, "1.0.0/1.0.0/2.0.0", "1.0.0/2.0.0", {true, true}, true},
        {"fewer remote parts than stages", 3, "1.0.0/1.0.0", "2.0.0", {true, false, false}, false},
        {"more remote parts than stages", 1, "1.0.0/1.0.0", "1.0.0/2.0.0/3.0.0", {false}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The capture is cleared for each row, so the log count below belongs to that row alone.
        log.clear();
        ScriptedController controller(QList<int>(c.stages, 10), &calls);
        ASSERT_TRUE(controller.initUpgradeModel(model(c.local, c.remote)));
        controller.startUpgradeDevice();
        QList<bool> needed;
        for (ScriptedStage *stage : controller.list)
            needed.append(stage->isNeed());
        EXPECT_EQ(needed, c.needed);
        // The info line must appear exactly once in the rows marked allRun, and never in the
        // others.
        EXPECT_EQ(log.count(QtInfoMsg, "needCnt is zero"), c.allRun ? 1 : 0);
    }

    QByteArray flags;
    int count = 0;
    ScriptedController zeff({10, 80}, &calls);
    zeff.initUpgradeModel(model("9.9.9/1.2.0", "1.2.0/3.4.0"));
    // This matches the first row: one byte per stage, 00 for the first stage and 01 for the
    // second, so one stage is needed out of a count of 2.
    EXPECT_EQ(zeff.calcNeedStages(flags, count), 1);
    EXPECT_EQ(flags, QByteArray::fromHex("0001"));
    EXPECT_EQ(count, 2);
}

TEST_F(StagedControllerTest, InitAndStart)
{
    // A null model is refused without a report; a stage that refuses fails
    // the upgrade and the later stages are not asked.
    ScriptedController controller({10, 80}, &calls);
    Reports reports(&controller);
    EXPECT_FALSE(controller.initUpgradeModel(nullptr));
    // The null model is refused before any stage is asked, and nothing is reported.
    EXPECT_TRUE(reports.list.isEmpty());
    controller.stage(0)->acceptsModel = false;
    EXPECT_FALSE(controller.initUpgradeModel(model("1.0.0", "2.0.0")));
    // state:2 is the same report a failed stage produces later, in RoutingAndFailure.
    EXPECT_EQ(reports.list, QStringList{"state:2"});
    // Only stage 0 was asked; stage 1 was never initialised after the refusal.
    EXPECT_EQ(calls, QStringList{"0:init"});

    // Before the start the device's answers reach no stage.
    calls.clear();
    // Neither the chip code nor the restart reaches a stage before startUpgradeDevice() has run.
    controller.startUpgradeIC(MainIC);
    controller.onDeviceRestartComplete();
    EXPECT_TRUE(calls.isEmpty());

    // Without stages the start does nothing.
    ScriptedController empty({}, &calls);
    EXPECT_TRUE(empty.initUpgradeModel(model("1.0.0", "2.0.0")));
    empty.startUpgradeDevice();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(StagedControllerTest, ProgressAndTheEnd)
{
    // Weights of the three-chip model: 10 to 20, 20 to 90, 90 to 100.
    auto controller = started({10, 70, 10});
    Reports reports(controller.get());
    ScriptedStage *camera = controller->stage(0);
    // Bands start at 10 and follow the weights in order. Stage 0's 50 % maps to 10 + 10 * 50 / 100
    // = 15.
    emit camera->sigProgress(50);
    emit camera->sigProgress(100);
    // This value maps back to 15, below the 20 already sent, so no report follows and the overall
    // progress never goes back.
    emit camera->sigProgress(50);
    emit camera->sigCompleted(true);
    ScriptedStage *audio = controller->stage(1);
    emit audio->sigProgress(90); // 20 + trunc(0.7 * 90): 0.7 * 90 is a little below 63
    // A value above 100 brings no report, not even a capped 90.
    emit audio->sigProgress(200);
    emit audio->sigCompleted(true);
    ScriptedStage *motor = controller->stage(2);
    emit motor->sigProgress(100);
    emit motor->sigCompleted(true);
    EXPECT_EQ(reports.list, (QStringList{"progress:15", "progress:20", "progress:82", "progress:100",
                                         "cmd:09090005/32", "state:3"}));
    // Each completion releases the finished stage and arms the next one. The last stage is only
    // released, and only after the cmd report is it followed by state:3.
    EXPECT_EQ(calls, (QStringList{"0:release", "1:arm", "1:release", "2:arm", "2:release"}));

    // One stage: no finish report.
    auto single = started({90});
    Reports alone(single.get());
    emit single->stage(0)->sigProgress(100);
    emit single->stage(0)->sigCompleted(true);
    EXPECT_EQ(alone.list, (QStringList{"progress:100", "state:3"}));
}

TEST_F(StagedControllerTest, RoutingAndFailure)
{
    auto controller = started({10, 70, 10});
    Reports reports(controller.get());
    controller->stage(0)->waitsForRestart = true;
    controller->stage(1)->acceptedIC = CskIC;
    controller->stage(2)->acceptedIC = MotorIC;

    // The restart goes to the stage that waits for it, the chip codes to
    // the stage they are meant for.
    emit controller->stage(0)->sigWaitingForRestart();
    // The restart goes to stage 0, the stage that asked to wait for it.
    controller->onDeviceRestartComplete();
    // Only the current stage is offered a chip code. Stage 0 accepts none, so CskIC is dropped
    // here.
    controller->startUpgradeIC(CskIC);
    emit controller->stage(0)->sigCompleted(true);
    // Stage 2 accepts MotorIC but is not yet current, so nothing happens; the restart that follows
    // finds stage 1 not waiting.
    controller->startUpgradeIC(MotorIC);
    controller->onDeviceRestartComplete();
    controller->startUpgradeIC(CskIC);
    EXPECT_EQ(calls, (QStringList{"0:restarted", "0:release", "1:arm", "1:trigger"}));
    EXPECT_EQ(reports.list, QStringList{"restart"});

    // A failure ends the upgrade; the later stages never run.
    calls.clear();
    // After the failure there is no release of stage 1 and no arm of stage 2, only state:2.
    emit controller->stage(1)->sigCompleted(false);
    EXPECT_EQ(reports.list, (QStringList{"restart", "state:2"}));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(log.count(QtCriticalMsg, "upgrade fail in StagedUpgradeController::onStageCompleted, stage index: 1"), 1);
}

TEST_F(StagedControllerTest, DelayedArm)
{
    auto controller = started({10, 70, 10});
    controller->stage(2)->armDelay = 1;
    emit controller->stage(0)->sigCompleted(true);
    emit controller->stage(1)->sigCompleted(true);
    // The arm is not called within the emit; it comes later from the event loop.
    EXPECT_FALSE(calls.contains("2:arm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.contains("2:arm"); }, 10000));
    EXPECT_EQ(log.count(QtInfoMsg, "StagedUpgradeController::advanceToStage, delaying arm() by 1 ms"), 1);

    // A controller deleted meanwhile arms nothing.
    QStringList gone;
    {
        ScriptedController deleted({10, 70, 10}, &gone);
        deleted.initUpgradeModel(model("1.0.0", "2.0.0/2.0.0/2.0.0"));
        deleted.startUpgradeDevice();
        deleted.stage(2)->armDelay = 1;
        emit deleted.stage(0)->sigCompleted(true);
        emit deleted.stage(1)->sigCompleted(true);
    }
    // This leaves time for the pending 1 ms arm to fire, had it survived the controller's
    // destruction.
    QTest::qWait(50);
    EXPECT_FALSE(gone.contains("2:arm"));
}

TEST_F(StagedControllerTest, StopCompletesOnceAfterEveryStage)
{
    auto controller = started({10, 70, 10});
    Reports reports(controller.get());
    controller->stage(1)->running = true;
    // One running stage is enough to keep canRelease() false.
    EXPECT_FALSE(controller->canRelease());

    controller->stopUpgrade();
    // stop() is asked of every stage in order. Stages 0 and 2 report at once, but the release
    // still waits for stage 1.
    EXPECT_EQ(calls, (QStringList{"0:stop", "1:stop", "2:stop"}));
    EXPECT_TRUE(reports.list.isEmpty()) << "the running stage has not reported";
    // What the stopped stages still report ends nothing.
    emit controller->stage(1)->sigProgress(50);
    emit controller->stage(1)->sigCompleted(false);
    EXPECT_TRUE(reports.list.isEmpty());

    // The last outstanding stop brings the single release.
    controller->stage(1)->finishStop();
    EXPECT_EQ(reports.list, QStringList{"release"});
    // A second stop and completion bring no second release: it is sent once.
    controller->stopUpgrade();
    controller->stage(1)->finishStop();
    EXPECT_EQ(reports.list, QStringList{"release"});
    EXPECT_TRUE(controller->canRelease());

    // With nothing running the release follows at once; without stages too.
    auto idle = started({10, 80});
    Reports idleReports(idle.get());
    // No stage is running, so every stop reports at once and the release follows within the call.
    idle->stopUpgrade();
    EXPECT_EQ(idleReports.list, QStringList{"release"});
    ScriptedController empty({}, &calls);
    Reports emptyReports(&empty);
    // With no stages there is nothing to wait for, and the release still comes.
    empty.stopUpgrade();
    EXPECT_EQ(emptyReports.list, QStringList{"release"});
}
