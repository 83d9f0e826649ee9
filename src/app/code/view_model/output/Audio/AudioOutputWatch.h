#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

// Follows the computer's audio outputs where Qt's device watcher stays
// silent: Qt 6.4's sound-server backend keeps its lists current but never
// tells QMediaDevices of a change, and it learns of a new default output only
// when it reads a sink again. The watch hears the sound server's own events
// (an output added or removed, the default changed) and knows the default
// output's id (the QAudioDevice id of that output).
//
// Without a sound server it stays silent and knows no default.
class AudioOutputWatch : public QObject
{
    Q_OBJECT

public:
    explicit AudioOutputWatch(QObject *parent = nullptr);
    // Stops and joins the watch's thread.
    ~AudioOutputWatch() override;

    AudioOutputWatch(const AudioOutputWatch &) = delete;
    AudioOutputWatch &operator=(const AudioOutputWatch &) = delete;

    // The id of the server's default output; empty while unknown. Any
    // thread.
    QByteArray defaultOutputId() const;

signals:
    // On the watch's own thread (queued there from the sound server's).
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
