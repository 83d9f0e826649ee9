#pragma once

// What a player finds in a recorded file, read with FFmpeg's libraries: its
// streams, how long each lasts, whether every packet decodes, and how loud
// its sound is.

#include <QString>

#include <cstdint>
#include <vector>

namespace tavro::journey {

struct RecordedMedia
{
    QString path;
    // Empty when the file opened and decoded to its end.
    QString error;
    bool hasVideo = false;
    bool hasAudio = false;
    int width = 0;
    int height = 0;
    int videoFrames = 0;
    // From the first to the end of the last decoded frame of each stream.
    double videoSeconds = 0.0;
    double audioSeconds = 0.0;
    // Of the decoded sound, as a fraction of full scale.
    double audioPeak = 0.0;
    double audioRms = 0.0;
};

RecordedMedia readRecording(const QString &path);

class Driver;
// Waits for the notice of a saved recording and reads the file it names.
RecordedMedia readSavedRecording(Driver &driver);

// Peak and RMS, as fractions of full scale, of the newest `frames` stereo
// frames of interleaved signed 32-bit audio at 48 kHz (all of it when
// shorter), and the frequency of the left channel's zero crossings.
struct Loudness
{
    double peak = 0.0;
    double rms = 0.0;
    double frequency = 0.0;
};
Loudness loudnessOfS32(const std::vector<std::uint8_t> &bytes, std::size_t frames);

// Stops the recording of some five seconds from the output panel and reads
// the file saved: it plays to its end with pictures and sound, each at least
// four and a half seconds and no longer than the recording's clock showed at
// the stop; fails the test where it does not.
RecordedMedia stopFiveSecondRecording(Driver &driver);

} // namespace tavro::journey
