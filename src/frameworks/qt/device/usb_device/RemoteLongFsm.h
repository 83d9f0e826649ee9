#pragma once

// Turns a remote's key presses and releases into a long press, once a key
// has been held for 1.5 s, and a repeat for every 20 ms it stays held after
// that. A held key is forgotten after 20 s.

#include "frameworks/qt/device/usb_device/RemoteKeyType.h"

#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <tuple>

class QTimer;

// One held key of one remote.
struct RemoteKey
{
    unsigned short vid = 0;
    unsigned short pid = 0;
    QString sn;
    KeyType key = KeyNone;

    // By ids, then serial number (case-sensitive), then key.
    friend bool operator<(const RemoteKey &a, const RemoteKey &b)
    {
        if (a.vid != b.vid || a.pid != b.pid)
            return std::tie(a.vid, a.pid) < std::tie(b.vid, b.pid);
        if (a.sn != b.sn)
            return a.sn < b.sn;
        return static_cast<unsigned>(a.key) < static_cast<unsigned>(b.key);
    }
};

class RemoteLongFsm : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 50;
    static constexpr qint64 kLongPressUs = 1'500'000;
    static constexpr qint64 kRepeatUs = 20'000;
    static constexpr qint64 kForgetUs = 20'000'000;

    // The program's one machine, ticking on the thread of the first call.
    static RemoteLongFsm *getInstance();

    // Ticks on the constructing thread; the program uses getInstance.
    RemoteLongFsm();
    ~RemoteLongFsm() override;

    void initialize();
    // Called on a receiver's HID reader thread with each decoded key event;
    // every value but ValUp counts as a press.
    void remoteEventTrigger(unsigned short vid, unsigned short pid, QString sn, KeyType key, ValType val);
    // Forgets every held key of one receiver.
    void onRemoteDel(unsigned short vid, unsigned short pid, QString sn);

signals:
    void remoteLongSig(unsigned short vid, unsigned short pid, QString sn, int key);
    void remoteRepeatSig(unsigned short vid, unsigned short pid, QString sn, int key);

private slots:
    void remoteTickTrigger();

private:
    QRecursiveMutex mutex;
    QTimer *tickTimer = nullptr;
    // Steady-clock instants in nanoseconds.
    QMap<RemoteKey, qint64> keyDownTimes;
    qint64 lastTickTime = 0;
};
