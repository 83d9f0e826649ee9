/*
 * Formats every field of a queued request for the message handler's log, with isAuto printed as 0
 * or 1 and source printed as its number.
 */
#include "frameworks/qt/device/usb_device/UvcKind.h"

std::string UvcMsg::toString() const
{
    return "UvcMsg(type: " + std::to_string(type) + ", msg: " + std::to_string(msg) +
           ", begin: " + std::to_string(begin) + ", end: " + std::to_string(end) +
           ", repeat: " + std::to_string(repeat) + ", val: " + std::to_string(val) +
           ", isAuto: " + std::to_string(isAuto ? 1 : 0) +
           ", source: " + std::to_string(static_cast<unsigned>(source)) + ")";
}
