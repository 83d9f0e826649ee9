#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// The wait before another verification code may be requested, which the
// account views show second by second: 59 down to 0, where a new code may
// be asked for.
namespace code_countdown {

inline constexpr int kStartSeconds = 59;
inline constexpr int kTickMs = 1000;

// Stopped and repeating; a child of the view model, so it goes with it.
inline QTimer *makeTimer(QObject *owner, const QString &name)
{
    auto *timer = new QTimer(owner);
    timer->setObjectName(name);
    timer->setInterval(kTickMs);
    return timer;
}

// A confirmed code: back to the start, and a full interval to the next tick
// even when the timer was running.
template<typename Set>
void restart(QTimer *timer, Set set)
{
    set(kStartSeconds);
    timer->start();
}

template<typename Set>
void tick(QTimer *timer, int current, Set set)
{
    const int next = current - 1;
    set(next);
    if (next <= 0)
        timer->stop();
}

} // namespace code_countdown
