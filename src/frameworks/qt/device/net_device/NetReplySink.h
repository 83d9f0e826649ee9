#pragma once

#include <QByteArray>

#include <memory>

#include "NetDeviceDiscoveryInfo.h"
#include "NetDeviceResp.h"

// Where the replies that the link library reads from network devices go.
// Every call comes from the thread that fed the link its bytes; index is the
// user index of that link (a device's index, or the discovery socket's).
class NetReplySink
{
public:
    virtual ~NetReplySink() = default;

    // A command reply: its kind and the JSON text of its response record.
    virtual void dispatchCmdResp(unsigned int index, NetDeviceResp cmd, const QByteArray &json) = 0;
    // A heartbeat reply of the link.
    virtual void dispatchHeartbeatResp(unsigned int index) = 0;
    // The device's verdict on the identity check of a new link.
    virtual void dispatchVerifyResp(unsigned int index, bool ok) = 0;
    // A device that answered a discovery probe.
    virtual void onNetDeviceArrived(unsigned int index, const NetDeviceDiscoveryInfo &device) = 0;
};

// Sends the replies of every link to sink from now on, replacing the earlier
// one; an empty sink drops them. Any thread.
void setNetReplySink(std::shared_ptr<NetReplySink> sink);
