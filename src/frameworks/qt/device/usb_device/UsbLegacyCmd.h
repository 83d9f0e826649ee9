#pragma once

// Commands of older cameras. Some take their picture reverse (flip) through
// the UVC roll control instead of the version-2 reverse command: the roll
// value 0 to 3 holds one flip switch in bit 0 and another in bit 1. Others
// take raw 32-byte version-1 reports that the caller builds itself. Which
// camera takes which path the callers decide by product id.

#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class UsbHidCtrl;
class UsbUvcCtrl;
class UsbUvcDeviceLookup;

// -- reverse through the roll control

// Where cameras and their UVC controls are looked up; the USB device manager
// installs one. Without a lookup no camera is found. A call in progress keeps
// the lookup it started with alive.
void setUsbRollDeviceLookup(std::shared_ptr<UsbUvcDeviceLookup> lookup);

// The camera's UVC control; empty when the camera is not listed or its
// control cannot be made.
std::shared_ptr<UsbUvcCtrl> usbUvcCtrlByIndex(std::uint32_t index);
// Stores the roll value in *roll and returns 0. Otherwise leaves *roll alone
// (callers start from 0) and returns the failure: kHrHandle for a camera
// without a control, kHrPropIdUnsupported for one whose roll cannot be read
// (Linux's UVC driver does not reach the camera terminal's roll), kHrPointer
// without *roll.
std::int32_t usbGetUvcRoll(std::uint32_t index, int *roll);
// Writes the roll value in manual mode; 0, kHrHandle for a camera without a
// control, or the control's failure.
std::int32_t usbSetUvcRoll(std::uint32_t index, int roll);
// 1, 2 and 3 are reversed.
bool isRollReversed(int roll);
// The roll value that applies reverseType to the current one: 1 toggles bit
// 0, 2 toggles bit 1, 3 sets both, 0 and anything else clear them. A current
// value outside 1 to 3 counts as 0.
int mapReverseSta(std::uint8_t reverseType, int current);

// -- raw version-1 reports

using HidRawReport = std::array<std::uint8_t, 32>;

// Sends one prebuilt report. Synchronous: waits up to `timeout` polls of
// 1 ms for the report that repeats the request's report id, group and id,
// hands every other report to the channel's data callback, and reports
// through the callback exactly once; the result is the write's. Asynchronous:
// queues the report, the callback is not called; the result is the
// queueing's. -1 without a channel, or for a synchronous send without a
// callback or polls.
int hidSendRaw(UsbHidCtrl *ctrl, const HidRawReport &report, bool sync, HidCmdByteCallback callback,
               std::uint8_t timeout);
// Queued, without a callback.
int hidSendOldCmd(UsbHidCtrl *ctrl, const HidRawReport &report);
// The template with byte 7 set to the lock state (1 locked, 0 not), queued.
int hidSendOldLockCmd(UsbHidCtrl *ctrl, const HidRawReport &templ, bool lock);
// The template with the payload from byte 7 on; unchanged without a payload
// or with one of more than 25 bytes.
HidRawReport genOldCmd(const HidRawReport &templ, const std::uint8_t *payload, std::size_t len);
// genOldCmd, then queued.
int hidSendOldDataCmd(UsbHidCtrl *ctrl, const HidRawReport &templ, const std::uint8_t *payload, std::size_t len);
// Bytes 7, 8 and 9 of a version-1 reply as "major.minor.patch".
QString formatVersion3(const HidRawReport &reply);
