#pragma once

#include "../device/usb_device/RemoteKeyType.h"

#include <QMap>
#include <QObject>

class QTimer;

// Turns a held key into a stream of actionTriggered signals: one at once or
// after a long-press delay, then one per repeat interval until the key is
// released. Each key has its own timers, so several keys can repeat at once.
class PeriodicCaller : public QObject
{
    Q_OBJECT
public:
    explicit PeriodicCaller(QObject *parent = nullptr);
    ~PeriodicCaller() override;

    // A positive delay waits for the long press before the first action;
    // a positive interval repeats the action until the key is stopped.
    void startAction(KeyType key, int delayMs, int intervalMs);
    void stopAction(KeyType key);
    void stopAll();

signals:
    void actionTriggered(KeyType key);

private:
    struct KeyRepeatState
    {
        QTimer *longPressTimer = nullptr;
        QTimer *repeatTimer = nullptr;
        int longPressDelayMs = 500;
        int repeatIntervalMs = 100;
        bool repeating = false;
    };

    void handleLongPress(KeyType key);
    void handleRepeating(KeyType key);
    static void retire(KeyRepeatState &state);

    QMap<KeyType, KeyRepeatState> m_states;
};
