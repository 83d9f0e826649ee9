#pragma once

// What ffprobe says about a recorded file or stream, and the top-level boxes
// of an MP4 file.

#include <QJsonObject>

#include <string>
#include <vector>

namespace tavro::test::av {

// ffprobe's JSON for -show_streams -show_format (empty when it fails).
QJsonObject probe(const std::string &path);
// The first stream of the type ("video", "audio"); empty when none.
QJsonObject probeStream(const QJsonObject &probed, const QString &type);

struct ProbedPacket
{
    double ptsTime = 0.0;
    bool key = false;
};
// The packets of the first stream of the type, in file order.
std::vector<ProbedPacket> probePackets(const std::string &path, const char *type);

// Four-character names of the file's top-level boxes, in order.
std::vector<std::string> topLevelBoxes(const std::string &path);

} // namespace tavro::test::av
