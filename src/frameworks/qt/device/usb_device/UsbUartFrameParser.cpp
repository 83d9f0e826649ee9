/*
 * Implements the frame search. push appends incoming bytes to buffer_ and loops; each pass cuts
 * one frame off the front, drops at least one byte, or stops to wait for more bytes. A failed
 * header check, a bad length or a missing end code drops only the first byte, so the next search
 * starts just past the bad start code. Bulk frames come back with only their kind; control frames
 * have their header decoded and their payload checked with xor8.
 */
#include "frameworks/qt/device/usb_device/UsbUartFrameParser.h"

#include "frameworks/qt/device/usb_device/UsbUartChecksum.h"

#include <QDebug>

namespace {

constexpr char kStart[] = {char(ULINK_LS_START_CODE_1), char(ULINK_LS_START_CODE_2)};
constexpr qsizetype kCodeLen = 2;
constexpr qsizetype kCtrlHeaderLen = 6;
constexpr qsizetype kBulkHeaderLen = 4;
// Offset of the command byte in the body.
constexpr qsizetype kCmdOffset = 2;

std::uint8_t byteAt(const QByteArray &bytes, qsizetype index)
{
    return static_cast<std::uint8_t>(bytes.at(index));
}

// The header check of a frame that starts the buffer: the low nibble of its
// last header byte is the xor4 of the header with that nibble cleared.
bool headerChecks(const QByteArray &buffer, qsizetype headerLen)
{
    // The array is sized for the longer control header, and a bulk header uses only its first four
    // entries.
    std::uint8_t header[kCtrlHeaderLen];
    for (qsizetype i = 0; i < headerLen; ++i)
        header[i] = byteAt(buffer, kCodeLen + i);
    const std::uint8_t received = header[headerLen - 1] & ULINK_FLAGS_CHECK_MASK;
    header[headerLen - 1] &= static_cast<std::uint8_t>(~ULINK_FLAGS_CHECK_MASK);
    std::uint8_t computed = 0;
    if (vx::uart::xor4(header, static_cast<std::uint16_t>(headerLen), &computed) != 0) {
        qCritical() << "portRead xor4 error";
        return false;
    }
    if (computed != received) {
        qWarning() << "portRead get xor4 != check xor4, error";
        return false;
    }
    return true;
}

} // namespace

QList<UsbUartFrame> UsbUartFrameParser::push(const QByteArray &bytes)
{
    buffer_.append(bytes);
    QList<UsbUartFrame> frames;
    while (!buffer_.isEmpty()) {
        const qsizetype start = buffer_.indexOf(QByteArray::fromRawData(kStart, kCodeLen));
        if (start < 0) {
            // Keep a last 0xAA: it may be the first half of a start code.
            const bool keepLast = byteAt(buffer_, buffer_.size() - 1) == ULINK_LS_START_CODE_1;
            const qsizetype dropped = buffer_.size() - (keepLast ? 1 : 0);
            if (dropped > 0)
                qDebug().noquote() << "portRead drop bytes without start code:" << buffer_.left(dropped).toHex(' ');
            buffer_.remove(0, dropped);
            break;
        }
        if (start > 0) {
            qDebug().noquote() << "portRead drop bytes before start code:" << buffer_.left(start).toHex(' ');
            buffer_.remove(0, start);
        }
        // The command byte must be present to tell bulk from control, so a buffer holding only the
        // start code and length waits for more bytes.
        if (buffer_.size() <= kCodeLen + kCmdOffset)
            break;
        // The module bits of the command byte choose the header length: 4 bytes for bulk, 6 for
        // control.
        const bool bulk = (byteAt(buffer_, kCodeLen + kCmdOffset) & ULINK_MODULE_MASK) == ULINK_LS_DATA_MODULE;
        const qsizetype headerLen = bulk ? kBulkHeaderLen : kCtrlHeaderLen;
        if (buffer_.size() < kCodeLen + headerLen)
            break;
        if (!headerChecks(buffer_, headerLen)) {
            // Only the first byte is dropped, because a real start code may sit inside the bytes
            // just examined.
            buffer_.remove(0, 1);
            continue;
        }
        const qsizetype length = byteAt(buffer_, kCodeLen) | (byteAt(buffer_, kCodeLen + 1) << 8);
        const qsizetype minLength = bulk ? qsizetype(ULINK_LS_DATA_HEAD_LEN) : qsizetype(ULINK_LS_CTRL_HEAD_LEN);
        // A length below the header size would place the end code inside the header itself.
        if (length < minLength || length > kMaxBodyLength) {
            qWarning() << "portRead length error:" << length;
            buffer_.remove(0, 1);
            continue;
        }
        // For example, a control body of length 9 gives a frame of 2 + 9 + 2 = 13 bytes, with the
        // end code at buffer indices 11 and 12.
        const qsizetype frameLen = kCodeLen + length + kCodeLen;
        if (buffer_.size() < frameLen)
            break;
        if (byteAt(buffer_, kCodeLen + length) != ULINK_LS_END_CODE_1
            || byteAt(buffer_, kCodeLen + length + 1) != ULINK_LS_END_CODE_2) {
            qWarning() << "portRead end code missing, length:" << length;
            buffer_.remove(0, 1);
            continue;
        }
        const QByteArray body = buffer_.mid(kCodeLen, length);
        // The frame leaves the buffer before its payload is checked, so a frame that fails xor8
        // below is dropped whole rather than searched again.
        buffer_.remove(0, frameLen);
        if (!buffer_.isEmpty())
            qDebug().noquote() << "after ccdd, data:" << buffer_.toHex(' ');

        UsbUartFrame frame;
        frame.bulk = bulk;
        if (bulk) {
            frames.append(frame);
            continue;
        }
        frame.header.length = static_cast<std::uint16_t>(length);
        // Within the body, offsets 0 and 1 hold the length, 2 to 5 the header bytes, and 6 the
        // payload check.
        frame.header.cmd = byteAt(body, 2);
        frame.header.group = byteAt(body, 3);
        frame.header.id = byteAt(body, 4);
        // The flags are cleared of the check nibble, matching what the sender had before the check
        // was put in.
        frame.header.flags = byteAt(body, 5) & static_cast<std::uint8_t>(~ULINK_FLAGS_CHECK_MASK);
        const std::uint8_t check = byteAt(body, kCtrlHeaderLen);
        frame.data = body.mid(ULINK_LS_CTRL_HEAD_LEN);
        // An empty payload has nothing to check; its check byte is not looked at.
        if (!frame.data.isEmpty()) {
            std::uint8_t computed = 0;
            if (vx::uart::xor8(reinterpret_cast<const std::uint8_t *>(frame.data.constData()),
                               static_cast<std::uint16_t>(frame.data.size()), &computed) != 0
                || computed != check) {
                qWarning() << "portRead check_xor8 error";
                continue;
            }
        }
        frames.append(frame);
    }
    return frames;
}
