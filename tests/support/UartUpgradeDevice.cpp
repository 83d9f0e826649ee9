/*
 * Plays the device end of a UART upgrade over a pty. poll runs every 2 ms from the timer and
 * whenever a test calls it: it writes at most one queued frame to the host, then cuts each
 * complete frame out of the received bytes and answers it. Every frame is aabb, then a body that
 * begins with its own two-byte little-endian length, then ccdd. answer picks a reply from the
 * test's settings and reply queues it in outbox_, so replies leave one per tick in the order they
 * were queued.
 */
#include "support/UartUpgradeDevice.h"

#include "frameworks/qt/device/usb_device/UsbUartChecksum.h"

namespace tavro::test {
namespace {

constexpr std::uint8_t kUpgradeCmd = 0x29;
constexpr std::uint8_t kBulkCmd = 0x3F;

const std::uint8_t *bytes(const QByteArray &data)
{
    return reinterpret_cast<const std::uint8_t *>(data.constData());
}

std::uint8_t at(const QByteArray &data, qsizetype i)
{
    return std::uint8_t(data.at(i));
}

} // namespace

UartUpgradeDevice::UartUpgradeDevice(PtyPair &pty)
    : pty_(pty)
{
    connect(&timer_, &QTimer::timeout, this, &UartUpgradeDevice::poll);
    timer_.start(2);
}

QByteArray UartUpgradeDevice::controlFrame(int id, const QByteArray &payload, bool response)
{
    // The length counts the whole body: six header bytes, the payload's sum byte and the payload
    // itself, so a one-byte status gives 8.
    const int length = int(payload.size()) + 7;
    QByteArray body;
    body.append(char(length & 0xFF));
    body.append(char(length >> 8));
    body.append(char(kUpgradeCmd));
    body.append(char(0));
    body.append(char(id));
    body.append(char(response ? 0x10 : 0x00));
    // The checksum of the six header bytes is ORed into the flags byte, so it shares that byte
    // with the 0x10 response flag; an empty payload leaves the sum byte 0.
    std::uint8_t check = 0;
    vx::uart::xor4(bytes(body), 6, &check);
    body[5] = char(at(body, 5) | check);
    std::uint8_t sum = 0;
    if (!payload.isEmpty())
        vx::uart::xor8(bytes(payload), std::uint16_t(payload.size()), &sum);
    body.append(char(sum));
    body.append(payload);
    return QByteArray::fromHex("aabb") + body + QByteArray::fromHex("ccdd");
}

QByteArray UartUpgradeDevice::dataAck()
{
    QByteArray body;
    body.append(char(6));
    body.append(char(0));
    body.append(char(kBulkCmd));
    body.append(char(0));
    // The checksum of the first four body bytes goes into the fourth byte itself, which is still 0
    // while it is computed; two status bytes follow.
    std::uint8_t check = 0;
    vx::uart::xor4(bytes(body), 4, &check);
    body[3] = char(check);
    body.append(char(kAccepted));
    body.append(char(kAccepted));
    return QByteArray::fromHex("aabb") + body + QByteArray::fromHex("ccdd");
}

QList<int> UartUpgradeDevice::ids() const
{
    QList<int> out;
    for (const Frame &frame : frames) {
        if (!frame.bulk)
            out.append(frame.id);
    }
    return out;
}

QByteArray UartUpgradeDevice::data() const
{
    QByteArray out;
    for (const Frame &frame : frames) {
        if (frame.bulk)
            out.append(frame.payload);
    }
    return out;
}

void UartUpgradeDevice::poll()
{
    if (!outbox_.isEmpty()) {
        const auto [id, frame] = outbox_.takeFirst();
        pty_.send(frame);
        sentIds.append(id);
    }
    buffer_.append(pty_.receiveAvailable());
    // The host's frames are well formed: start code, body of the header's
    // length, end code.
    while (true) {
        const qsizetype start = buffer_.indexOf(QByteArray::fromHex("aabb"));
        // Waits until the start code and the two length bytes after it have arrived; only then are
        // the bytes before the start code dropped.
        if (start < 0 || buffer_.size() < start + 4)
            return;
        buffer_.remove(0, start);
        const int length = at(buffer_, 2) | (at(buffer_, 3) << 8);
        // Waits for the whole body and the two end-code bytes, which are removed without being
        // compared.
        if (buffer_.size() < 2 + length + 2)
            return;
        const QByteArray body = buffer_.mid(2, length);
        buffer_.remove(0, 2 + length + 2);
        Frame frame;
        frame.cmd = at(body, 2);
        // The low five bits of the command mark a data packet: 0x3F gives 31, while 0x29 gives 9.
        frame.bulk = (frame.cmd & 0x1F) == 31;
        if (frame.bulk) {
            frame.payload = body.mid(5);
        } else {
            frame.id = at(body, 4);
            frame.payload = body.mid(7);
        }
        frames.append(frame);
        answer(frame);
    }
}

void UartUpgradeDevice::reply(int id, const QByteArray &payload, bool again)
{
    // A negative id always builds dataAck and ignores the payload; again queues the same bytes
    // twice.
    const QByteArray frame = id < 0 ? dataAck() : controlFrame(id, payload);
    outbox_.append({id, frame});
    if (again)
        outbox_.append({id, frame});
}

void UartUpgradeDevice::answer(const Frame &frame)
{
    const int id = frame.bulk ? -1 : frame.id;
    if (silent.contains(id))
        return;
    const bool again = twice.contains(id);
    if (frame.bulk) {
        reply(-1, {}, again);
        return;
    }
    // An id 1 command records its first payload byte as a target; when end-device (id 5) comes,
    // each recorded target gets an id 6 result.
    if (id == 1 && !frame.payload.isEmpty())
        startedTargets_.append(at(frame.payload, 0));
    const QByteArray ack(1, char(status.value(id, kAccepted)));
    if (id != 5) {
        reply(id, ack, again);
        return;
    }
    if (endAckFirst)
        reply(5, ack, again);
    // Each result carries the target byte and its status and is queued once, even when id 5 is in
    // twice.
    for (int target : startedTargets_) {
        QByteArray result;
        result.append(char(target));
        result.append(char(targetStatus.value(target, kAccepted)));
        reply(6, result, false);
    }
    if (!endAckFirst)
        reply(5, ack, again);
}

} // namespace tavro::test
