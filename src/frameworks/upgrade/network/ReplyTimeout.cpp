#include "ReplyTimeout.h"

#include <QNetworkReply>
#include <QTimer>

ReplyTimeout::ReplyTimeout(QNetworkReply *reply, int timeoutMs)
    : QObject(reply)
{
    if (reply && reply->isRunning())
        QTimer::singleShot(timeoutMs, this, &ReplyTimeout::onTimeout);
}

void ReplyTimeout::onTimeout()
{
    auto *reply = qobject_cast<QNetworkReply *>(parent());
    if (!reply || !reply->isRunning())
        return;
    // Aborting finishes the reply with OperationCanceledError, so its
    // finished handler reports the failure before anyone hears of the time-out.
    reply->abort();
    reply->deleteLater();
    emit timeout();
}
