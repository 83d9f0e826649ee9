#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <QtGlobal>

namespace tavro::test {

// Collects every Qt log message while it lives, from any thread.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString text;
    };

    LogCapture();
    ~LogCapture();

    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Entry> entries() const;
    // Messages of the given type that contain the text.
    QStringList matching(QtMsgType type, const QString &contains) const;
    int count(QtMsgType type, const QString &contains) const
    {
        return int(matching(type, contains).size());
    }
    void clear();
    // Waits, without running the event loop, until `count` messages of any
    // type contain the text; false when the time ran out first.
    bool waitFor(const QString &contains, int count, int timeoutMs);

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    mutable QMutex m_mutex;
    QWaitCondition m_added;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
};

} // namespace tavro::test
