#pragma once

#include <QList>
#include <QMutex>
#include <QString>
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

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
};

} // namespace tavro::test
