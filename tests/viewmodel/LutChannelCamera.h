#pragma once

// The camera's end of a colour-grading serial channel, played on the master
// side of a pty pair: takes apart the LUT control frames the host writes,
// records tables, LUT blocks and mode selects, and answers the table query
// with the table a test chooses.

#include "frameworks/qt/device/usb_device/UsbUartChecksum.h"
#include "support/PtyPair.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tavro::test {

// The camera's end of the colour-grading channel.
class LutChannelCamera
{
public:
    // A mode select nothing else sends: its arrival shows that every frame
    // queued before it reached the camera.
    static constexpr int kMarker = 0x7F;

    explicit LutChannelCamera(std::string serial)
        : serial(std::move(serial))
    {
    }

    // Takes apart what the host wrote and answers table queries.
    void pump()
    {
        buffer_ += pty.receiveAvailable();
        while (buffer_.size() >= 4) {
            const int length = std::uint8_t(buffer_[2]) | (std::uint8_t(buffer_[3]) << 8);
            if (buffer_.size() < 2 + length + 2)
                return;
            const int id = std::uint8_t(buffer_[6]);
            const QByteArray payload = buffer_.mid(9, length - 7);
            buffer_.remove(0, 2 + length + 2);
            commands.append(id);
            switch (id) {
            case 0:
                tables.append(payload);
                break;
            case 1:
                ++queries;
                if (answer)
                    reply(1, *answer);
                break;
            case 4:
                blocks.append(payload);
                break;
            case 6:
                if (std::uint8_t(payload.at(0)) == kMarker)
                    ++markers;
                else
                    modeSelects.append(std::uint8_t(payload.at(0)));
                break;
            default:
                break;
            }
        }
    }

    // A control frame of the LUT module from the camera.
    void reply(int id, const QByteArray &payload)
    {
        QByteArray body;
        const int length = int(payload.size()) + 7;
        body.append(char(length & 0xFF));
        body.append(char(length >> 8));
        body.append(char(0x24));
        body.append(char(0));
        body.append(char(id));
        body.append(char(0));
        std::uint8_t check = 0;
        vx::uart::xor4(reinterpret_cast<const std::uint8_t *>(body.constData()), 6, &check);
        body[5] = char(check);
        std::uint8_t payloadCheck = 0;
        if (!payload.isEmpty())
            vx::uart::xor8(reinterpret_cast<const std::uint8_t *>(payload.constData()), std::uint16_t(payload.size()),
                           &payloadCheck);
        body.append(char(payloadCheck));
        body.append(payload);
        pty.send(QByteArray("\xAA\xBB") + body + QByteArray("\xCC\xDD"));
    }

    PtyPair pty;
    std::string serial;
    // The table the camera answers a query with; none keeps it silent.
    std::optional<QByteArray> answer;
    QList<int> commands;
    QList<QByteArray> tables;
    QList<QByteArray> blocks;
    QList<int> modeSelects;
    int queries = 0;
    int markers = 0;

private:
    QByteArray buffer_;
};

} // namespace tavro::test
