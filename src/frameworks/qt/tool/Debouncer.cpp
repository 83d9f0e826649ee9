/*
 * A single-shot timer carries each burst: every call or trigger stops and restarts it, so the
 * stored action runs once, after the last request has been quiet for the interval.
 */
#include "Debouncer.h"

#include <QDebug>

Debouncer::Debouncer(int intervalMs, std::function<void()> action, QObject *parent)
    : QObject(parent), m_interval(intervalMs), m_action(std::move(action))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Debouncer::onTimeout);
}

Debouncer::Debouncer(int intervalMs, QObject *parent)
    : Debouncer(intervalMs, nullptr, parent)
{
}

Debouncer::~Debouncer()
{
    // An inactive timer means nothing is pending, so destruction runs nothing.
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    if (m_flushOnDestroy)
        onTimeout();
}

void Debouncer::call(std::function<void()> action)
{
    m_action = std::move(action);
    trigger();
}

void Debouncer::trigger()
{
    m_timer.stop();
    m_timer.start(m_interval);
}

void Debouncer::flush()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    onTimeout();
}

void Debouncer::onTimeout()
{
    qDebug() << "Debouncer onTimeout";
    if (m_action)
        m_action();
    emit finalSignal();
}
