#pragma once

// What every network command has in common. A command function copies the
// device pointer and its values into one task on the device's own queue and
// returns; the task runs later on the device's thread and, only when the
// device is verified then, sends one request: data type 5 (JSON the link
// encrypts), the all-zero head. Nothing waits and nothing is retried; the
// reply comes back through the device object.

#include "frameworks/qt/device/net_device/VXNetDevice.h"
#include "frameworks/qt/device/net_device/state/NetDeviceHelper.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "lib_ulink.h"

namespace VXNetCmdHelper::frame {

// Hands one request to a builder: link instance, data type, head.
using Send = std::function<int(lib_ulink *link, uint8_t dataType, const lib_ulink_head_info *head)>;

// A builder of a command without values, and one with a value record.
using BareBuilder = int (*)(lib_ulink *, uint8_t, const lib_ulink_head_info *);
template <typename Record>
using Builder = int (*)(lib_ulink *, uint8_t, const lib_ulink_head_info *, const Record *);

// Does nothing for a null device. The task holds a strong reference, so the
// device lives until its queue has run or dropped the task.
void postSend(std::shared_ptr<VXNetDevice> device, Send send);

inline void post(std::shared_ptr<VXNetDevice> device, BareBuilder builder)
{
    postSend(std::move(device), builder);
}

// The record is taken whole now; the caller may change its values at once.
template <typename Record>
void post(std::shared_ptr<VXNetDevice> device, Builder<Record> builder, const Record &record)
{
    postSend(std::move(device), [builder, record](lib_ulink *link, uint8_t dataType, const lib_ulink_head_info *head) {
        return builder(link, dataType, head, &record);
    });
}

// make owns copies of the values and turns them into the record when the
// task runs on a verified device, and only then.
template <typename Record, typename Make>
void postMade(std::shared_ptr<VXNetDevice> device, Builder<Record> builder, Make make)
{
    postSend(std::move(device),
             [builder, make = std::move(make)](lib_ulink *link, uint8_t dataType, const lib_ulink_head_info *head) {
                 const Record record = make();
                 return builder(link, dataType, head, &record);
             });
}

// A record whose one text field holds text, cut to fit (for postMade).
template <typename Record, size_t N>
Record textRecord(char (Record::*field)[N], const QString &text)
{
    Record record{};
    NetDeviceHelper::setFieldText(record.*field, text);
    return record;
}

} // namespace VXNetCmdHelper::frame
