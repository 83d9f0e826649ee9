#pragma once

#include <QtGlobal>

// Every elapsed-time measurement of the program reads this clock, so that a
// test can install its own time source and check thresholds without sleeping.
namespace vx::clock {

using Source = qint64 (*)();

// Milliseconds on a monotonic scale with an arbitrary origin.
qint64 nowMs();

// Replaces the time source for the whole process; nullptr restores the
// steady system clock.
void setSource(Source source);

} // namespace vx::clock

// The QElapsedTimer subset the measuring tools need, on the clock above.
class VXElapsedTimer
{
public:
    void start() { m_start = vx::clock::nowMs(); m_valid = true; }
    qint64 elapsed() const { return m_valid ? vx::clock::nowMs() - m_start : 0; }
    // Returns the time since the previous start and starts again.
    qint64 restart()
    {
        const qint64 now = vx::clock::nowMs();
        const qint64 passed = m_valid ? now - m_start : 0;
        m_start = now;
        m_valid = true;
        return passed;
    }
    bool isValid() const { return m_valid; }

private:
    qint64 m_start = 0;
    bool m_valid = false;
};
