/*
 * With TAVRO_PAGESHOTS_LOOPBACK_CLOUD defined, start builds a LoopbackSample whose constructor
 * answers the refresh and common RPCs from a fake service. It then refreshes the scene view model,
 * waits for that, and generates a script from selection 1. The sample holds the fake service, and
 * main keeps the sample for its whole run. Without the macro, start returns null.
 */
#include "SceneAssistantSample.h"

#ifdef TAVRO_PAGESHOTS_LOOPBACK_CLOUD

#include "app/code/model/InspirationSceneVM.h"
#include "app/code/model/rpc/PbCodec.h"
#include "cloud/AuthTestSupport.h"
#include "support/FakeRpcService.h"
#include "viewmodel/SceneAssistantReplies.h"

#include <QDeadlineTimer>
#include <QSignalSpy>

namespace {

class LoopbackSample : public SceneAssistantSample
{
public:
    LoopbackSample()
    {
        using Reply = tavro::test::FakeRpcService::Reply;
        m_rpc.reply(tavro::test::kRefresh, Reply::ok(tavro::test::refreshReply(10, "Sample")));
        QByteArray script;
        const char *const texts[] = {
            "A rainy Monday turns into a small adventure when a cat takes the wrong umbrella.",
            "An office worker chases her umbrella across town and finds a friend.",
            "## Set-up\nThe morning rush.\n\n## Turn\nThe umbrella walks away.\n\n## Ending\nTwo umbrellas, one cat.",
            "1. **Lobby**, 8:50, rain against the glass\n2. **Street**, the chase\n3. **Cafe**, the meeting",
            "**LOBBY - MORNING**\n\nMIA shakes her coat. A grey cat sits in her umbrella stand.\n\n> MIA: Not today.",
            "- Wide shot of the rain from inside\n- Close-up of the cat's paws\n- Handheld follow through the crowd",
        };
        // Fields 1 to 6 each take texts[field - 1], building the script message in order.
        for (int field = 1; field <= 6; ++field)
            writePbStringField(script, field, QString::fromUtf8(texts[field - 1]));
        m_rpc.reply(tavro::test::kCommon, Reply::ok(script));
        // The replies are set up and the service installed before the view model makes any call.
        tavro::test::useFakeService(m_rpc);

        InspirationSceneVM *vm = InspirationSceneVM::getInstance();
        QSignalSpy finished(vm, &InspirationSceneVM::generationFinished);
        vm->refreshScenes();
        QDeadlineTimer deadline(10000);
        // Refreshing runs asynchronously; generation must wait for it, so events are pumped for up
        // to 10 seconds.
        while (vm->isRefreshing() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        vm->generateFromCommonSelect(1);
        // Returns after generationFinished or 10 seconds; a timeout is not reported.
        finished.wait(10000);
    }

private:
    tavro::test::FakeRpcService m_rpc;
};

} // namespace

std::unique_ptr<SceneAssistantSample> SceneAssistantSample::start()
{
    return std::make_unique<LoopbackSample>();
}

#else

std::unique_ptr<SceneAssistantSample> SceneAssistantSample::start()
{
    return nullptr;
}

#endif
