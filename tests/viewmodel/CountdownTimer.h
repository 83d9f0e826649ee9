#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavro::test {

// A countdown timer of a view model, found by its object name; its ticks
// are driven by hand rather than waited for.
class CountdownTimer
{
public:
    CountdownTimer(const QObject &owner, const char *name)
        : m_timer(owner.findChild<QTimer *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
    {
        EXPECT_TRUE(m_timer) << name;
    }

    bool isActive() const { return m_timer && m_timer->isActive(); }
    int interval() const { return m_timer ? m_timer->interval() : -1; }

    // The timer's own timeout, as its event loop would deliver it.
    void tick(int times = 1) const
    {
        for (int i = 0; i < times && m_timer; ++i)
            QMetaObject::invokeMethod(m_timer, "timeout", Qt::DirectConnection);
    }

private:
    QTimer *m_timer;
};

} // namespace tavro::test
