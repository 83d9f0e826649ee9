/*
 * Keeps the press instant of each held key of each receiver. HID reader threads update these
 * instants, and a 50 ms timer on the owning thread turns elapsed hold time into signals. Each tick
 * compares every held key's age now with its age at the previous tick. Crossing 1.5 s emits the
 * long press once, and each 20 ms grid instant passed since the previous tick emits one repeat. A
 * release, the receiver's removal or an age of 20 s drops the entry; one recursive mutex guards
 * the map and the tick instant.
 */
#include "frameworks/qt/device/usb_device/RemoteLongFsm.h"

#include "frameworks/qt/tool/MonotonicClock.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTimer>

namespace {
constexpr qint64 kNsPerUs = 1'000;
constexpr qint64 kNsPerMs = 1'000'000;

qint64 steadyNowNs()
{
    // Built from the millisecond monotonic clock, so every instant is a whole number of
    // milliseconds.
    return vx::clock::nowMs() * kNsPerMs;
}
} // namespace

RemoteLongFsm *RemoteLongFsm::getInstance()
{
    static RemoteLongFsm instance;
    return &instance;
}

RemoteLongFsm::RemoteLongFsm() : QObject(nullptr), tickTimer(new QTimer(this))
{
    connect(tickTimer, &QTimer::timeout, this, &RemoteLongFsm::remoteTickTrigger);
    tickTimer->start(kTickMs);
}

RemoteLongFsm::~RemoteLongFsm()
{
    tickTimer->stop();
    delete tickTimer;
}

void RemoteLongFsm::initialize()
{
    qDebug() << "RemoteLongFsm initialize";
}

void RemoteLongFsm::remoteEventTrigger(unsigned short vid, unsigned short pid, QString sn, KeyType key,
                                       ValType val)
{
    QMutexLocker lock(&mutex);
    const RemoteKey held{vid, pid, std::move(sn), key};
    if (val == ValUp) {
        qDebug() << "Remote up:" << int(key);
        keyDownTimes.remove(held);
    } else {
        // A second press without a release starts the hold afresh.
        qDebug() << "Remote down:" << int(key);
        keyDownTimes.insert(held, steadyNowNs());
    }
}

void RemoteLongFsm::onRemoteDel(unsigned short vid, unsigned short pid, QString sn)
{
    QMutexLocker lock(&mutex);
    const QList<RemoteKey> keys = keyDownTimes.keys();
    for (const RemoteKey &held : keys) {
        if (held.vid == vid && held.pid == pid && held.sn == sn) {
            qDebug() << "Remote del:" << int(held.key);
            keyDownTimes.remove(held);
        }
    }
}

void RemoteLongFsm::remoteTickTrigger()
{
    QMutexLocker lock(&mutex);
    const qint64 now = steadyNowNs();
    // The first tick has no earlier one, so it uses its own instant as the previous tick.
    if (lastTickTime == 0)
        lastTickTime = now;

    // A copy: entries go during the walk, and a listener on this thread may
    // call back in (the mutex is recursive).
    const QList<RemoteKey> keys = keyDownTimes.keys();
    for (const RemoteKey &held : keys) {
        const auto found = keyDownTimes.constFind(held);
        if (found == keyDownTimes.constEnd())
            continue;
        const qint64 down = found.value();
        const qint64 elapsedUs = (now - down) / kNsPerUs;
        // The key's age at the previous tick, in nanoseconds; longBefore means an earlier tick
        // already saw 1.5 s pass, so the long press is not emitted twice.
        const qint64 previousNs = lastTickTime - down;
        const bool longBefore = previousNs >= kLongPressUs * kNsPerUs;

        if (elapsedUs >= kLongPressUs) {
            if (!longBefore) {
                qDebug() << "Long Pressed:" << int(held.key);
                emit remoteLongSig(held.vid, held.pid, held.sn, int(held.key));
            }
            if (elapsedUs > kLongPressUs) {
                // Repeat k belongs to the instant 1.5 s + k * 20 ms after the
                // press; this tick emits those that fell since the last one.
                const qint64 alreadyUs = longBefore ? (previousNs / (kRepeatUs * kNsPerUs)) * kRepeatUs
                                                    : kLongPressUs;
                // Example with ticks 1.52 s, 1.57 s and 1.62 s after the press. The first emits
                // the long press and (1520000 - 1500000) / 20000 = 1 repeat. The second starts
                // from grid point 1.52 s and emits 2. The third starts from 1.56 s and emits 3,
                // for 1.58, 1.60 and 1.62 s.
                const qint64 repeats = (elapsedUs - alreadyUs) / kRepeatUs;
                for (qint64 i = 0; i < repeats; ++i) {
                    qDebug() << "Long Repeat:" << int(held.key);
                    emit remoteRepeatSig(held.vid, held.pid, held.sn, int(held.key));
                }
            }
        }
        // Checked after the signals, so a key that reaches 20 s still gets its last repeats before
        // it is forgotten.
        if (elapsedUs >= kForgetUs) {
            qDebug() << "Long Over:" << int(held.key);
            keyDownTimes.remove(held);
        }
    }
    lastTickTime = now;
}
