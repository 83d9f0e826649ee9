#pragma once

// gtest's printer for QString: failure messages show the text in quotes, not
// its bytes. One definition for the support headers, so that a unity batch
// may include several of them.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
