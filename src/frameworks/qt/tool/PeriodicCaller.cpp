/*
 * Each key gets a pair of timers in m_states, created on its first startAction and deleted on
 * stop. With a delay, the single-shot long-press timer calls handleLongPress, which emits and
 * starts the repeat timer. Without a delay, startAction emits at once and starts repeating itself.
 * Every handler looks the key up again, so a stopped key emits nothing more.
 */
#include "PeriodicCaller.h"

#include <QDebug>
#include <QTimer>

PeriodicCaller::PeriodicCaller(QObject *parent)
    : QObject(parent)
{
}

PeriodicCaller::~PeriodicCaller()
{
    stopAll();
}

void PeriodicCaller::startAction(KeyType key, int delayMs, int intervalMs)
{
    auto it = m_states.find(key);
    if (it == m_states.end()) {
        KeyRepeatState state;
        state.longPressTimer = new QTimer(this);
        state.longPressTimer->setSingleShot(true);
        state.repeatTimer = new QTimer(this);
        connect(state.longPressTimer, &QTimer::timeout, this, [this, key] { handleLongPress(key); });
        connect(state.repeatTimer, &QTimer::timeout, this, [this, key] { handleRepeating(key); });
        it = m_states.insert(key, state);
    }
    KeyRepeatState &state = it.value();

    // Delay and interval are stored only when both are positive, because handleLongPress reads the
    // stored interval. For example, startAction(k, 500, 100) emits at 500 ms and then every 100
    // ms.
    if (delayMs > 0) {
        if (intervalMs > 0) {
            state.longPressDelayMs = delayMs;
            state.repeatIntervalMs = intervalMs;
            state.repeating = false;
        }
        state.longPressTimer->start(delayMs);
        return;
    }

    qInfo() << "periodicCaller_ slot";
    emit actionTriggered(key);
    // A receiver may have stopped the key while handling the action.
    it = m_states.find(key);
    if (intervalMs > 0 && it != m_states.end()) {
        it->repeatTimer->start(intervalMs);
        it->repeating = true;
    }
}

// Stops both timers: a long-press timer left running would give a re-press
// of the same key an early long press.
void PeriodicCaller::retire(KeyRepeatState &state)
{
    state.longPressTimer->stop();
    state.repeatTimer->stop();
    state.repeating = false;
    // The timers may be the sender of the signal that led here.
    state.longPressTimer->deleteLater();
    state.repeatTimer->deleteLater();
}

void PeriodicCaller::stopAction(KeyType key)
{
    auto it = m_states.find(key);
    if (it == m_states.end())
        return;
    retire(it.value());
    // Once erased, the handlers' lookups miss and they return without emitting.
    m_states.erase(it);
}

void PeriodicCaller::stopAll()
{
    for (KeyRepeatState &state : m_states)
        retire(state);
    m_states.clear();
}

void PeriodicCaller::handleLongPress(KeyType key)
{
    auto it = m_states.find(key);
    if (it == m_states.end())
        return;
    if (it->repeatIntervalMs > 0) {
        it->repeating = true;
        it->repeatTimer->start(it->repeatIntervalMs);
    }
    qInfo() << "handleLongPress";
    emit actionTriggered(key);
}

void PeriodicCaller::handleRepeating(KeyType key)
{
    auto it = m_states.find(key);
    // A non-positive stored interval means the key does not repeat.
    if (it == m_states.end() || it->repeatIntervalMs <= 0)
        return;
    qInfo() << "startAction";
    emit actionTriggered(key);
}
