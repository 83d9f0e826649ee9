// The output flow over the real recording, virtual-camera, live-list and
// global view models: which command switches an output at once and which
// asks the views first, and what a confirmation then starts. The AV device
// manager's requests are recorded, not carried out.

#include "OutputVMSupport.h"
#include "ScriptedLivePlatform.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/output/LiveConfig/LiveVM.h"
#include "app/code/view_model/output/OutputFlowVM.h"
#include "app/code/view_model/output/Record/RecordVM.h"
#include "app/code/view_model/output/VCamera/VCameraVM.h"

#include "support/LogCapture.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using tavro::test::LogCapture;
using tavro::test::OutputRequestBed;
using tavro::test::ScriptedLivePlatform;

namespace {

// The three outputs the flow view model can switch, so one table can drive each rule over all of
// them.
enum class Output
{
    Record,
    Live,
    Vcam,
};

const char *nameOf(Output output)
{
    switch (output) {
    case Output::Record:
        return "record";
    case Output::Live:
        return "live";
    case Output::Vcam:
        return "vcam";
    }
    return "?";
}

// RecordVM and VCameraVM are process-wide singletons shared by every test, while the live list,
// global view model and flow view model are built anew for each test.
class OutputFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        live = std::make_unique<LiveVM>();
        // Three targets A, B and C are added so index 1 (B) has neighbours on both sides; the
        // live-list tests rely on removing entries around it.
        for (const char *name : {"A", "B", "C"})
            live->customeConfirm(-1, QString::fromLatin1(name), QStringLiteral("rtmp://127.0.0.1:1935/") + name, {});
        ASSERT_EQ(live->liveList().size(), 3);
        // The flow view model works over the same record, live, virtual-camera and global objects
        // the tests then inspect and switch directly.
        flow = std::make_unique<OutputFlowVM>(RecordVM::getInstance(), live.get(), VCameraVM::getInstance(),
                                              &global);
        // The spy order must match the names in asked(): landscape, close, guide, restart.
        for (auto signal : {&OutputFlowVM::sigLandscapeTipsRequired, &OutputFlowVM::sigVcamCloseConfirmRequired,
                            &OutputFlowVM::sigVcamExtensionGuideRequired, &OutputFlowVM::sigVcamRestartRequired})
            spies.push_back(std::make_unique<QSignalSpy>(flow.get(), signal));
    }

    void TearDown() override
    {
        // The singletons keep their state between tests, so each output is stopped and the restart
        // flag cleared here.
        RecordVM::getInstance()->setRecording(false);
        VCameraVM::getInstance()->setRunning(false);
        VCameraVM::getInstance()->setOpenRestartApp(false);
    }

    void setFlags(bool tips, bool quick, bool restart)
    {
        // A true landscapeModeTips is what the rows pair with no landscape reminder; the property
        // is set on the test's own global view model.
        global.setProperty("landscapeModeTips", tips);
        flow->setQuickMode(quick);
        VCameraVM::getInstance()->setOpenRestartApp(restart);
    }

    bool isOn(Output output) const
    {
        switch (output) {
        case Output::Record:
            return RecordVM::getInstance()->recording();
        case Output::Live:
            // The Live output always means the second target, B, the one toggle() switches with
            // toggleLive(1).
            return live->liveList().at(1)->playing();
        case Output::Vcam:
            return VCameraVM::getInstance()->running();
        }
        return false;
    }

    void setOn(Output output, bool on)
    {
        switch (output) {
        case Output::Record:
            RecordVM::getInstance()->setRecording(on);
            break;
        case Output::Live:
            live->liveList().at(1)->setPlaying(on);
            break;
        case Output::Vcam:
            VCameraVM::getInstance()->setRunning(on);
            break;
        }
    }

    void toggle(Output output)
    {
        switch (output) {
        case Output::Record:
            flow->toggleRecording();
            break;
        case Output::Live:
            flow->toggleLive(1);
            break;
        case Output::Vcam:
            flow->toggleVcam();
            break;
        }
    }

    // The request signals emitted since the last call, by their short
    // names, and empty when none was.
    QString asked()
    {
        // Same order as the spies built in SetUp, so names[i] labels spies[i]; a reminder emitted
        // once gives "landscapex1".
        static const char *const names[] = {"landscape", "close", "guide", "restart"};
        QStringList emitted;
        for (size_t i = 0; i < spies.size(); ++i) {
            if (!spies[i]->isEmpty())
                emitted << QStringLiteral("%1x%2").arg(QLatin1String(names[i])).arg(spies[i]->count());
            // Clearing every spy makes each call report only what happened since the previous
            // call.
            spies[i]->clear();
        }
        return emitted.join(QLatin1Char(' '));
    }

    OutputRequestBed bed;
    ScriptedLivePlatform platforms;
    GlobalViewModel global;
    std::unique_ptr<LiveVM> live;
    std::unique_ptr<OutputFlowVM> flow;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

} // namespace

// A start asks for the landscape reminder unless the user chose not to be
// reminded or the mini bar is shown; a virtual camera waiting for a restart
// asks for the restart in every mode and never starts.
TEST_F(OutputFlow, AStartEitherSwitchesOrAsks)
{
    // Each row sets the reminder, mini-bar and restart flags, starts one output from off, and
    // gives the requests expected and whether the output is then on.
    const struct
    {
        Output output;
        bool tips;
        bool quick;
        bool restart;
        const char *asked;
        bool on;
    } rows[] = {
        {Output::Record, false, false, false, "landscapex1", false},
        {Output::Record, true, false, false, "", true},
        {Output::Record, false, true, false, "", true},
        {Output::Record, false, false, true, "landscapex1", false},
        {Output::Live, false, false, false, "landscapex1", false},
        {Output::Live, true, false, false, "", true},
        {Output::Live, false, true, false, "", true},
        {Output::Vcam, false, false, false, "landscapex1", false},
        {Output::Vcam, true, false, false, "", true},
        {Output::Vcam, false, true, false, "", true},
        {Output::Vcam, false, false, true, "restartx1", false},
        {Output::Vcam, true, false, true, "restartx1", false},
        {Output::Vcam, false, true, true, "restartx1", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << nameOf(row.output) << " tips " << row.tips << " quick " << row.quick
                                        << " restart " << row.restart);
        // The restart flag is set on the virtual-camera singleton in every row; only the virtual
        // camera rows show it changing the outcome.
        setFlags(row.tips, row.quick, row.restart);
        toggle(row.output);
        EXPECT_EQ(asked(), QString::fromLatin1(row.asked));
        EXPECT_EQ(isOn(row.output), row.on);
        // Each row must start from off, and rows that only asked leave the output off anyway.
        setOn(row.output, false);
    }
    // The recorded starts reached the AV device manager; nothing else did.
    OutputRequestBed::settle();
    // A start request ends in 1: "record:1:<s>", "virtual:1" or "push:<url>:1"; stop requests,
    // which end in 0, do not match.
    const QRegularExpression start(QStringLiteral("^(record:1|virtual:1|push:.*:1$)"));
    // Six rows switch an output at once, two for each output; every row that only asked must have
    // sent the manager nothing.
    EXPECT_EQ(bed.requests.filter(start).size(), 6) << bed.requests.join(' ').toStdString();
}

// Stopping a recording or a live target never asks; the virtual camera asks
// for the close confirmation outside the mini bar only.
TEST_F(OutputFlow, StoppingNeverAsksButTheVirtualCameraConfirmsOutsideTheMiniBar)
{
    const struct
    {
        Output output;
        bool quick;
        const char *asked;
        bool on;
    } rows[] = {
        {Output::Record, false, "", false},
        {Output::Record, true, "", false},
        {Output::Live, false, "", false},
        {Output::Live, true, "", false},
        {Output::Vcam, false, "closex1", true},
        {Output::Vcam, true, "", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << nameOf(row.output) << " quick " << row.quick);
        // The restart flag is tried both ways to show it never changes how a stop behaves.
        for (bool restart : {false, true}) {
            setFlags(false, row.quick, restart);
            // The output is switched on directly, not through the flow, so no reminder or pending
            // action precedes the stop.
            setOn(row.output, true);
            toggle(row.output);
            EXPECT_EQ(asked(), QString::fromLatin1(row.asked));
            EXPECT_EQ(isOn(row.output), row.on);
        }
        // The virtual camera row that only asked leaves the camera running; it is stopped here so
        // the next row starts clean.
        setOn(row.output, false);
    }

    // Asking for the close confirmation leaves the camera running; confirmVcamClose is what then
    // stops it, without asking anything further.
    VCameraVM::getInstance()->setRunning(true);
    flow->setQuickMode(false);
    flow->toggleVcam();
    EXPECT_EQ(asked(), QStringLiteral("closex1"));
    flow->confirmVcamClose();
    EXPECT_FALSE(VCameraVM::getInstance()->running());
    EXPECT_EQ(asked(), QString());
}

// The confirmation starts what waits, once; a second one only warns.
TEST_F(OutputFlow, AConfirmationStartsThePendingOutputOnce)
{
    setFlags(false, false, false);
    LogCapture log;
    // Nothing was started yet, so there is nothing pending and the call only logs the warning.
    flow->confirmPendingAction();
    EXPECT_EQ(log.count(QtWarningMsg, "[OutputFlowVM] confirmPendingAction with no pending action"), 1);

    for (Output output : {Output::Record, Output::Live, Output::Vcam}) {
        SCOPED_TRACE(nameOf(output));
        // The log is cleared per output so each warning count below covers only that output's
        // second confirmation.
        log.clear();
        toggle(output);
        EXPECT_EQ(asked(), QStringLiteral("landscapex1"));
        // The first confirmation carries out the start the reminder held back and clears what was
        // pending.
        flow->confirmPendingAction();
        EXPECT_TRUE(isOn(output));
        flow->confirmPendingAction();
        EXPECT_EQ(log.count(QtWarningMsg, "[OutputFlowVM] confirmPendingAction with no pending action"), 1);
        EXPECT_TRUE(isOn(output));
        // The next start asks again.
        setOn(output, false);
        // A confirmation does not switch the reminder off: the next start asks again and does not
        // switch the output.
        toggle(output);
        EXPECT_EQ(asked(), QStringLiteral("landscapex1"));
        EXPECT_FALSE(isOn(output));
    }
}

// The waiting live start is remembered by its place in the list.
TEST_F(OutputFlow, APendingLiveStartActsOnTheTargetNowAtItsPlace)
{
    setFlags(false, false, false);
    flow->toggleLive(1);
    EXPECT_EQ(asked(), QStringLiteral("landscapex1"));
    // Removing B shifts C into place 1 before the confirmation arrives.
    const int removed = live->liveList().at(1)->id();
    live->removeLive(removed);
    ASSERT_EQ(live->liveList().size(), 2);
    // The pending live start holds the place 1, not the target B, so it starts whatever target now
    // sits there: C.
    flow->confirmPendingAction();
    EXPECT_EQ(live->liveList().at(1)->name(), QStringLiteral("C"));
    EXPECT_TRUE(live->liveList().at(1)->playing());
    EXPECT_FALSE(live->liveList().at(0)->playing());
    live->liveList().at(1)->setPlaying(false);

    // Past the end of a shorter list: nothing starts, and nothing waits.
    flow->toggleLive(1);
    EXPECT_EQ(asked(), QStringLiteral("landscapex1"));
    // Only A remains, so place 1 is past the end of the list.
    live->removeLive(live->liveList().at(1)->id());
    LogCapture log;
    // The confirmation finds no target at place 1: nothing starts and no warning is logged, yet
    // the pending action is used up, as the second confirmation's warning shows.
    flow->confirmPendingAction();
    EXPECT_FALSE(live->liveList().at(0)->playing());
    EXPECT_EQ(log.count(QtWarningMsg, "no pending action"), 0);
    flow->confirmPendingAction();
    EXPECT_EQ(log.count(QtWarningMsg, "no pending action"), 1);
}

// A cancelled reminder leaves its start recorded until the next start that
// asks replaces it.
TEST_F(OutputFlow, ACancelledReminderIsReplacedByTheNextStart)
{
    setFlags(false, false, false);
    flow->toggleLive(0);
    EXPECT_EQ(asked(), QStringLiteral("landscapex1"));
    // A second start that asks overwrites the pending live start rather than queueing behind it.
    flow->toggleRecording();
    EXPECT_EQ(asked(), QStringLiteral("landscapex1"));
    // Only the recording starts; the earlier live start at place 0 is gone.
    flow->confirmPendingAction();
    EXPECT_TRUE(RecordVM::getInstance()->recording());
    for (const LiveItem *target : live->liveList())
        EXPECT_FALSE(target->playing());
}

TEST_F(OutputFlow, AnIndexOutsideTheListOnlyWarns)
{
    // With the reminder suppressed, a valid index would start at once, so any start here would
    // show in the checks below.
    setFlags(true, false, false);
    // Both one below the first place and one past the last of the three targets.
    for (int index : {-1, 3}) {
        SCOPED_TRACE(index);
        LogCapture log;
        flow->toggleLive(index);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[OutputFlowVM] toggleLive: index out of range: %1").arg(index)),
                  1);
        EXPECT_EQ(asked(), QString());
        for (const LiveItem *target : live->liveList())
            EXPECT_FALSE(target->playing());
    }
    // Nothing was recorded to wait: a confirmation only warns.
    LogCapture log;
    // An index out of range records nothing pending, so the confirmation has nothing to carry out.
    flow->confirmPendingAction();
    EXPECT_EQ(log.count(QtWarningMsg, "no pending action"), 1);
}

TEST_F(OutputFlow, QuickModeAnnouncesOnlyChanges)
{
    QSignalSpy changed(flow.get(), &OutputFlowVM::quickModeChanged);
    // Starting from off, the first true and the first false each change the mode; the repeats do
    // not.
    for (bool quick : {true, true, false, false})
        flow->setQuickMode(quick);
    EXPECT_EQ(changed.count(), 2);
}
