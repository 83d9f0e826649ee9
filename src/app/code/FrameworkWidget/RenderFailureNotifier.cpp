/*
 * Installs a Qt message handler that checks warnings against the failure phrases and, on a match,
 * emits a queued signal on the notifier. Every message, matched or not, is then passed to the
 * handler that was replaced.
 */
#include "RenderFailureNotifier.h"

#include <QDebug>
#include <QMetaObject>

#include <atomic>

namespace {

// Atomic because the handler can run on any thread while install stores the previous handler.
std::atomic<QtMessageHandler> previousHandler{nullptr};

void notifierHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg) {
        for (const QString &phrase : RenderFailureNotifier::failurePhrases()) {
            // The match is a case-sensitive prefix test. The first phrase that matches emits once,
            // and the loop stops.
            if (message.startsWith(phrase, Qt::CaseSensitive)) {
                // Render threads log too: the signal is emitted on the
                // notifier's own thread.
                QMetaObject::invokeMethod(RenderFailureNotifier::getInstance(),
                                          &RenderFailureNotifier::sigSwapchainCreateFailed, Qt::QueuedConnection);
                break;
            }
        }
    }
    // When there was no earlier handler, nothing further receives the message.
    if (QtMessageHandler previous = previousHandler.load())
        previous(type, context, message);
}

} // namespace

RenderFailureNotifier *RenderFailureNotifier::getInstance()
{
    // Created on the heap and never deleted, so the pointer stays valid for handler calls made
    // late in shutdown.
    static RenderFailureNotifier *instance = new RenderFailureNotifier;
    return instance;
}

const QStringList &RenderFailureNotifier::failurePhrases()
{
    static const QStringList phrases{QStringLiteral("Failed to create D3D11 swapchain"),
                                     QStringLiteral("Failed to create RHI (backend ")};
    return phrases;
}

void RenderFailureNotifier::install()
{
    // Made before the handler can run, so no thread races its creation.
    failurePhrases();
    // qInstallMessageHandler returns the handler it replaces, which is null when Qt's default was
    // active.
    previousHandler.store(qInstallMessageHandler(notifierHandler));
    qInfo() << "[RenderFailureNotifier] installed, chained to previous handler:" << (previousHandler.load() != nullptr);
}
