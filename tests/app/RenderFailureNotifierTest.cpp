/*
 * Tests a message handler that turns certain render-failure warnings into a queued signal while
 * passing every message on to the handler installed before it. The suite installs a recording
 * handler first, then installs the notifier once through the lifecycle step and keeps the object
 * published in the QML context and the lines logged during install. Each test drains the shared
 * record with takeRecorded, so it sees only the messages it caused. The tests cover which messages
 * emit, how the emission is queued, and that a worker thread's warning is delivered on the GUI
 * thread.
 */
#include "app/code/FrameworkWidget/RenderFailureNotifier.h"
#include "app/code/LifecycleSteps.h"

#include <QCoreApplication>
#include <QMutex>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Stands for the handlers installed before the notifier (file logger,
// conflict handler): records what reaches it.
struct Recorded
{
    QtMsgType type;
    QString text;
};
// Guards the record, because the handler can be called from a worker thread as well as the GUI
// thread.
QMutex recordedMutex;
QList<Recorded> recorded;

// Ignores the context and keeps only the type and text, which is all the tests compare.
void recordingHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    QMutexLocker lock(&recordedMutex);
    recorded.append({type, text});
}

QList<Recorded> takeRecorded()
{
    QMutexLocker lock(&recordedMutex);
    // Hands back everything recorded so far and leaves an empty list, so the next call sees only
    // later messages.
    return std::exchange(recorded, {});
}

class RenderFailureNotifierTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite. The recording handler must be installed before the notifier
    // so the notifier has a previous handler to chain to, which its install line reports as true.
    static void SetUpTestSuite()
    {
        // The notifier stays installed for the process, as in the program.
        qInstallMessageHandler(recordingHandler);
        // The engine is local. Later tests reach the notifier through getInstance(), and published
        // keeps the pointer the context property held.
        QQmlEngine engine;
        lifecycle::installRenderFailureNotifier(engine);
        published = engine.rootContext()->contextProperty(QStringLiteral("renderFailureNotifier")).value<QObject *>();
        // Keeps the install lines for the first test and clears the shared record, so no test
        // starts with leftover messages.
        installLines = takeRecorded();
    }

    static inline QObject *published = nullptr;
    static inline QList<Recorded> installLines;
};

TEST_F(RenderFailureNotifierTest, IsPublishedUnderItsName)
{
    // The object published to QML must be the same object as the singleton.
    EXPECT_EQ(published, RenderFailureNotifier::getInstance());
    // Its own line already runs through the chain.
    ASSERT_EQ(installLines.size(), 1);
    EXPECT_EQ(installLines[0].text,
              QStringLiteral("[RenderFailureNotifier] installed, chained to previous handler: true"));
}

TEST_F(RenderFailureNotifierTest, OnlyAWarningStartingWithAFailurePhraseEmits)
{
    const QString swapchain = QStringLiteral("Failed to create D3D11 swapchain");
    const QString rhi = QStringLiteral("Failed to create RHI (backend 2)");
    struct Case
    {
        QtMsgType type;
        QString text;
        bool emits;
    };
    // A matching phrase with a suffix still emits. A phrase that is not at the start, or is in
    // lower case, does not. A non-warning type never emits, even with matching text.
    const Case cases[] = {
        {QtWarningMsg, swapchain, true},
        {QtWarningMsg, swapchain + QStringLiteral(": 0x887a0005"), true},
        {QtWarningMsg, rhi, true},
        {QtWarningMsg, QStringLiteral("window: ") + swapchain, false},
        {QtWarningMsg, swapchain.toLower(), false},
        {QtDebugMsg, swapchain, false},
        {QtCriticalMsg, swapchain, false},
        {QtInfoMsg, rhi, false},
    };
    const QMessageLogContext context;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " type " + std::to_string(int(c.type)));
        // A fresh spy for each case keeps the counts per case.
        QSignalSpy spy(RenderFailureNotifier::getInstance(), &RenderFailureNotifier::sigSwapchainCreateFailed);
        // Calls the installed handler chain directly with an exact type and text, without going
        // through the qWarning family.
        qt_message_output(c.type, context, c.text);
        // Queued: nothing is emitted from inside the handler.
        EXPECT_EQ(spy.count(), 0);
        // Delivers the queued emission, if the case produced one.
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.count(), c.emits ? 1 : 0);
        const QList<Recorded> reached = takeRecorded();
        // Every message, whether it emits or not, is forwarded exactly once and unchanged to the
        // previous handler.
        ASSERT_EQ(reached.size(), 1);
        EXPECT_EQ(reached[0].type, c.type);
        EXPECT_EQ(reached[0].text, c.text);
    }
}

TEST_F(RenderFailureNotifierTest, AWorkerThreadsWarningEmitsOnTheGuiThread)
{
    QThread *emittedOn = nullptr;
    // With QCoreApplication as the context object, the lambda records the thread that the emission
    // reaches.
    QObject::connect(RenderFailureNotifier::getInstance(), &RenderFailureNotifier::sigSwapchainCreateFailed,
                     QCoreApplication::instance(), [&] { emittedOn = QThread::currentThread(); });
    QSignalSpy spy(RenderFailureNotifier::getInstance(), &RenderFailureNotifier::sigSwapchainCreateFailed);
    // A std::thread has no Qt event loop. Joining it guarantees the handler has run before the
    // test waits for the signal.
    std::thread worker([] { qWarning("Failed to create D3D11 swapchain"); });
    worker.join();
    // Runs an event loop for up to five seconds, so the queued emission can arrive.
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(emittedOn, QCoreApplication::instance()->thread());
    // The worker's warning also reached the previous handler, once.
    EXPECT_EQ(takeRecorded().size(), 1);
}

} // namespace
