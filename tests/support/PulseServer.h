#pragma once

// A private PulseAudio server for tests that play or list sound devices,
// and the setting that keeps a process away from any sound server.

#include "ScopedEnv.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <sys/types.h>

namespace tavro::test::audio {

// Points the sound-server client at a socket that does not exist, so that
// the process neither reaches a server nor starts one of its own.
void withoutSoundServer();

// A PulseAudio server with one null sink ("null"), private to the test
// process (its runtime folder and home). Stopped when it goes, and
// PULSE_SERVER, which its clients must not have, put back as it was.
class PulseServer
{
public:
    PulseServer() = default;
    ~PulseServer();

    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    // False with the reason when the server does not come up, which some
    // machines do not let a test's server do. A missing server program is
    // no such reason: it fails the test as well.
    bool start(std::string *why);

    // Runs pactl against this server, its standard output into `output`;
    // false, with the reason in `why`, when it fails or takes longer than
    // 20 s.
    bool pactl(const QStringList &arguments, std::string *why = nullptr, QString *output = nullptr);
    // A null sink that sound-device lists show with this description (no
    // blanks); false when it could not be loaded.
    bool addSink(const QString &name, const QString &description);
    bool removeSink(const QString &name);
    bool setDefaultSink(const QString &name, std::string *why = nullptr);

private:
    std::optional<tavro::test::ScopedEnv> serverVariable_;
    pid_t pid_ = -1;
    QStringList sinkModules_;
    QStringList sinkNames_;
};

} // namespace tavro::test::audio
