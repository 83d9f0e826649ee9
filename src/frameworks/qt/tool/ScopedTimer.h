/*
 * Times a scope with VXElapsedTimer on the program's clock. It starts in the constructor and logs
 * file base name, function and line with the elapsed milliseconds in the destructor.
 */
#pragma once

#include "MonotonicClock.h"

#include <QDebug>

#include <cstring>

// Logs at debug level how long the enclosing scope took.
class ScopedTimer
{
public:
    ScopedTimer(const char *file, const char *function, int line)
        : m_file(baseName(file)), m_function(function), m_line(line)
    {
        m_timer.start();
    }

    ~ScopedTimer()
    {
        qDebug().noquote().nospace() << "[" << m_file << "]" << m_function << ":" << m_line
                                     << " => " << m_timer.elapsed() << "ms";
    }

    ScopedTimer(const ScopedTimer &) = delete;
    ScopedTimer &operator=(const ScopedTimer &) = delete;

    static const char *baseName(const char *path)
    {
        // A null path gives an empty name. Otherwise the text after the last forward or back slash
        // is returned, so "src/a/b.cpp" gives "b.cpp".
        if (!path)
            return "";
        const char *base = path;
        for (const char *p = path; *p; ++p) {
            if (*p == '/' || *p == '\\')
                base = p + 1;
        }
        return base;
    }

private:
    VXElapsedTimer m_timer;
    const char *m_file;
    const char *m_function;
    int m_line;
};
