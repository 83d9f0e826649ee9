/*
 * Runs ffprobe as a child process and reads its JSON to describe a media file's format, streams
 * and packets. It also walks an MP4 file's top-level boxes straight from the bytes. Any ffprobe
 * failure turns into empty output, which parses to an empty object or an empty list.
 */
#include "AvProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <cstdint>
#include <fstream>

namespace tavro::test::av {
namespace {

QByteArray runFfprobe(const QStringList &arguments)
{
    QProcess process;
    process.start("ffprobe", arguments);
    // A run that takes longer than 60 s or exits non-zero yields an empty array, and fromJson then
    // gives an empty object.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

} // namespace

QJsonObject probe(const std::string &path)
{
    return QJsonDocument::fromJson(runFfprobe({"-v", "error", "-print_format", "json", "-show_streams",
                                               "-show_format", QString::fromStdString(path)}))
        .object();
}

QJsonObject probeStream(const QJsonObject &probed, const QString &type)
{
    for (const QJsonValue &stream : probed.value("streams").toArray()) {
        if (stream.toObject().value("codec_type").toString() == type)
            return stream.toObject();
    }
    return {};
}

std::vector<ProbedPacket> probePackets(const std::string &path, const char *type)
{
    // Only the first letter of the type is used: "video" selects v:0 and "audio" selects a:0.
    const QByteArray json = runFfprobe({"-v", "error", "-select_streams", QString(type).left(1) + ":0",
                                        "-print_format", "json", "-show_entries", "packet=pts_time,flags",
                                        QString::fromStdString(path)});
    std::vector<ProbedPacket> packets;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).object().value("packets").toArray()) {
        const QJsonObject packet = value.toObject();
        // ffprobe prints pts_time as a string, and a flags value starting with K marks a key
        // packet.
        packets.push_back({packet.value("pts_time").toString().toDouble(),
                           packet.value("flags").toString().startsWith('K')});
    }
    return packets;
}

std::vector<std::string> topLevelBoxes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> boxes;
    while (in) {
        unsigned char header[8];
        if (!in.read(reinterpret_cast<char *>(header), 8))
            break;
        // A box size is big-endian and includes the 8-byte header, so a size of 24 means 16 more
        // bytes are skipped.
        std::uint64_t size = (std::uint64_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        boxes.emplace_back(reinterpret_cast<char *>(header + 4), 4);
        std::uint64_t headerSize = 8;
        // A size of 1 means a 64-bit size follows the name, which makes the header 16 bytes.
        if (size == 1) {
            unsigned char large[8];
            if (!in.read(reinterpret_cast<char *>(large), 8))
                break;
            size = 0;
            for (unsigned char byte : large)
                size = (size << 8) | byte;
            headerSize = 16;
        }
        // A size of 0 (a box that runs to the end of the file) or a size smaller than its own
        // header ends the walk; the box's name is already recorded by then.
        if (size == 0 || size < headerSize)
            break;
        in.seekg(static_cast<std::streamoff>(size - headerSize), std::ios::cur);
    }
    return boxes;
}

} // namespace tavro::test::av
