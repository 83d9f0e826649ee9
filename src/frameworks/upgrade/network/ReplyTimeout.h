#pragma once

#include <QObject>

class QNetworkReply;

// Aborts a reply that is still running after the given time. Lives as the
// reply's child, so a reply that finishes in time takes it along.
class ReplyTimeout : public QObject
{
    Q_OBJECT
public:
    ReplyTimeout(QNetworkReply *reply, int timeoutMs);

signals:
    void timeout();

private slots:
    void onTimeout();
};
