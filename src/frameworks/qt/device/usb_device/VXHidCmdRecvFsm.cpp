#include "frameworks/qt/device/usb_device/VXHidCmdRecvFsm.h"

VXHidCmdRecvFsm::~VXHidCmdRecvFsm()
{
    std::free(buffer_);
}

bool VXHidCmdRecvFsm::allocateBuffer(std::uint32_t size)
{
    std::free(buffer_);
    buffer_ = static_cast<std::uint8_t *>(std::malloc(size));
    bufferLen_ = buffer_ ? size : 0;
    return buffer_ != nullptr;
}
