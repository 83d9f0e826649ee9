/*
 * Reassembles fragmented HID messages. Each report is matched against the message in progress by
 * its leading bytes and its fragment index. Payload is appended into a heap buffer sized from the
 * first fragment's total length. A finished message stays in that buffer after the state resets.
 */
#include "frameworks/qt/device/usb_device/VXHidCmdRecvFsm.h"

#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <algorithm>
#include <cstring>
#include <string>

VXHidCmdRecvFsm::~VXHidCmdRecvFsm()
{
    std::free(buffer_);
}

bool VXHidCmdRecvFsm::allocateBuffer(std::uint32_t size)
{
    // The previous message is freed first; on failure buffer_ is null and bufferLen_ is 0.
    std::free(buffer_);
    buffer_ = static_cast<std::uint8_t *>(std::malloc(size));
    bufferLen_ = buffer_ ? size : 0;
    return buffer_ != nullptr;
}

// Leaves buffer_ alone, so the completed message stays readable after kMessageComplete.
void VXHidCmdRecvFsm::reset()
{
    state_ = kIdle;
    std::memset(head_, 0, sizeof head_);
    lastIndex_ = 0;
    totalLen_ = 0;
    receivedLen_ = 0;
}

std::uint8_t VXHidCmdRecvFsm::acceptFragment(const Fragment &f)
{
    bool append = false;
    if (state_ == kReceiving) {
        // A mismatched head or a skipped index abandons the partial message. The report then falls
        // to the start path below, where it begins a new message only if its index is 0.
        if (std::memcmp(head_, f.report, f.headLen) != 0) {
            usbPrint(3, "Hid read parse interrupt.");
            state_ = kIdle;
        }
        // No wrap-around: a message ends at index 255.
        if (int(f.index) != int(lastIndex_) + 1) {
            usbPrint(3, "Hid read index not continue.");
            state_ = kIdle;
        }
        append = state_ == kReceiving;
    }

    // A fragment never writes past the room its message's total length
    // made; a device that claims more has the excess cut off.
    if (append) {
        lastIndex_ = f.index;
        // For example, a total of 60 with 25 payload bytes per report takes 25, then 25, then only
        // 10.
        const std::uint16_t take = std::min<std::uint16_t>(f.fragLen, totalLen_ - receivedLen_);
        std::memcpy(buffer_ + f.headerLen + receivedLen_, f.report + f.headerLen, take);
        receivedLen_ += take;
    } else {
        if (f.index != 0) {
            usbPrint(3, "Hid read index not zero.");
            return kNotFirst;
        }
        std::memset(head_, 0, sizeof head_);
        std::memcpy(head_, f.report, f.headLen);
        lastIndex_ = f.index;
        totalLen_ = f.totalLen;
        receivedLen_ = 0;
        if (!allocateBuffer(f.headerLen + std::uint32_t(totalLen_))) {
            usbPrint(3, "Hid read malloc err.");
            reset();
            return kNoMemory;
        }
        const std::uint16_t take = std::min<std::uint16_t>(f.fragLen, totalLen_);
        // The first report's header stays at the front of the buffer; later reports add only their
        // payload behind it.
        std::memcpy(buffer_, f.report, f.headerLen + take);
        receivedLen_ = take;
    }
    // A total length of 0 completes on the first report, leaving only the header in the buffer.
    state_ = receivedLen_ >= totalLen_ ? kComplete : kReceiving;

    if (state_ != kComplete)
        return kNeedMore;
    usbPrint(0, "onDataRecv totalLen_:" + std::to_string(f.headerLen + std::uint32_t(totalLen_)));
    reset();
    return kMessageComplete;
}
