#pragma once

// Takes every UVC read and write for USB cameras, queues it per camera,
// folds repeated requests together and executes the queues on a thread of
// its own, so that no caller ever waits for a camera's driver. Every write is
// read back, and each value goes to the result callback on the loop thread.

#include "frameworks/qt/device/usb_device/UvcKind.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

class UsbUvcCtrl;

// How the handler reaches a camera; the USB device manager implements it.
class UsbUvcDeviceLookup
{
public:
    virtual ~UsbUvcDeviceLookup() = default;
    // 0 and a copy of the camera's record while the manager lists it.
    virtual int getDeviceByIndex(std::uint32_t index, VXUsbDevice &out) = 0;
    // The camera's cached control, created on first use; empty on failure.
    virtual std::shared_ptr<UsbUvcCtrl> getUsbUvcCtrl(const VXUsbDevice &device, long *hr) = 0;
};

class UsbUvcMsgHandler
{
public:
    using ResultCallback =
        std::function<void(const VXUsbDevice &, UvcKind, UVCParameter, UvcParamSource)>;

    static constexpr int kSlotCount = 16;
    // Gets of one control closer together than this collapse into one.
    static constexpr std::uint32_t kGetMergeWindowMs = 5;

    // The program uses the one instance of getInstance.
    static UsbUvcMsgHandler &getInstance();

    UsbUvcMsgHandler();
    ~UsbUvcMsgHandler();
    UsbUvcMsgHandler(const UsbUvcMsgHandler &) = delete;
    UsbUvcMsgHandler &operator=(const UsbUvcMsgHandler &) = delete;

    void setCallback(ResultCallback callback);
    // A batch in progress keeps the lookup it started with alive, so the
    // lookup may be replaced or dropped at any time.
    void setDeviceLookup(std::shared_ptr<UsbUvcDeviceLookup> lookup);

    // 0 when queued or merged (also after shutdown began, with nothing
    // queued), -1 when all slots serve other cameras.
    int sendMsg(const VXUsbDevice &device, UvcType type, UvcKind kind, std::int32_t val, bool isAuto,
                UvcParamSource source);
    void removeDevice(const VXUsbDevice &device);

private:
    int sendMsgInner(const VXUsbDevice &device, UvcType type, UvcKind kind, std::int32_t val,
                     bool isAuto, UvcParamSource source);
    bool anyQueuedLocked() const;
    void msgHandleLoop();
    void notifyLoop();

    std::unordered_map<std::uint32_t, int> deviceSlots;
    std::array<std::list<UvcMsg>, kSlotCount> msgLists;
    ResultCallback callback;
    std::shared_ptr<UsbUvcDeviceLookup> deviceLookup;
    std::mutex mutex;
    std::condition_variable msgCv;
    std::condition_variable notifyCv;
    // Set with notifyCv's signal, so a signal given before the notify thread
    // waits is not lost.
    bool readBacksQueued = false;
    std::atomic<bool> running{true};
    std::unique_ptr<std::thread> loopThread;
    std::unique_ptr<std::thread> notifyThread;
};
