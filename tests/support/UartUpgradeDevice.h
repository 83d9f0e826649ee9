#pragma once

// The device end of a UART firmware upgrade, on the master side of a pty
// pair: it takes the host's control and data frames apart, answers the
// upgrade commands (ids 0 to 5) with a chosen status, acknowledges each data
// packet, and after end-device sends one result per started target before
// acknowledging end-device. It can stay silent, refuse a step or answer
// twice. Polls the pty from the test thread's event loop.

#include "support/PtyPair.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QTimer>

namespace tavro::test {

class UartUpgradeDevice : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAccepted = 0x20;

    // A frame the host sent: a data packet (bulk) or an upgrade command.
    struct Frame
    {
        bool bulk = false;
        int cmd = 0;
        int id = -1;
        QByteArray payload;
    };

    explicit UartUpgradeDevice(PtyPair &pty);

    // Reads what the host wrote and answers it; also runs on a 2 ms timer.
    void poll();

    // Every frame the host sent, in order.
    QList<Frame> frames;
    // The upgrade commands' ids, in order.
    QList<int> ids() const;
    // The data packets' bytes, joined.
    QByteArray data() const;
    // The ids of the frames written to the host so far, in order; -1 for a
    // data packet's acknowledgement.
    QList<int> sentIds;

    // -- behaviour
    // Status byte per command id (0 to 5); accepted unless set.
    QMap<int, int> status;
    // Command ids left unanswered; -1 stands for the data packets.
    QSet<int> silent;
    // Command ids answered twice; -1 for the data packets.
    QSet<int> twice;
    // Result status per target notification; accepted unless set.
    QMap<int, int> targetStatus;
    // End-device acknowledged before the target notifications.
    bool endAckFirst = false;

    // Builds the frames a device sends.
    static QByteArray controlFrame(int id, const QByteArray &payload, bool response = true);
    static QByteArray dataAck();

private:
    void answer(const Frame &frame);
    void reply(int id, const QByteArray &payload, bool again);

    PtyPair &pty_;
    QByteArray buffer_;
    QList<int> startedTargets_;
    // Frames to the host, one per poll, so that the host takes in each
    // before the next arrives, as from a device that answers step by step.
    QList<QPair<int, QByteArray>> outbox_;
    QTimer timer_;
};

} // namespace tavro::test
