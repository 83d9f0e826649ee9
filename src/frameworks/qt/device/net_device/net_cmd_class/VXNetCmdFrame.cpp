#include "VXNetCmdFrame.h"

#include "frameworks/qt/device/net_device/state/NetDeviceHelper.h"

namespace VXNetCmdHelper::frame {

void postSend(std::shared_ptr<VXNetDevice> device, Send send)
{
    if (!device)
        return;
    VXNetDevice &queue = *device;
    // The task's copy of the pointer is what keeps the device alive while
    // the task waits.
    queue.postWhenVerified([device = std::move(device), send = std::move(send)](lib_ulink *link) {
        // The builder's result is not looked at: a failed send leaves only
        // what the link logs, and the device's silence.
        (void)send(link, LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED, NetDeviceHelper::defaultHeadInfo());
    });
}

} // namespace VXNetCmdHelper::frame
