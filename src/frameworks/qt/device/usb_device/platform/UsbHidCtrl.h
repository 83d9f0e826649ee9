#pragma once

// One opened HID interface of a device (camera, speakerphone or remote
// receiver): its hidapi handle, a worker thread that reads input reports and
// writes queued output reports, and the reassembly machine that turns the
// reports into messages for the data callback.

#include "frameworks/qt/device/usb_device/VXHidCmdRecvFsm.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

struct hid_device_;
typedef struct hid_device_ hid_device;

// Receives every message that nobody waits for: (vid, pid, sn, bytes, length).
using HidDataCallback =
    std::function<void(std::uint16_t, std::uint16_t, std::string, const std::uint8_t *, std::uint64_t)>;

// One queued output report, a private copy of its bytes.
struct UsbHidCmd
{
    UsbHidCmd(const void *bytes, std::size_t size);

    std::unique_ptr<std::uint8_t[]> data; // null when empty or out of memory
    std::uint32_t len = 0;
};

class UsbHidCtrl
{
public:
    static constexpr unsigned kReportSize = 32;
    // Pause between two passes of the worker when nothing arrived.
    static constexpr int kPassIntervalMs = 20;

    // Opens the interface of (vid, pid) with this usage page whose key equals
    // sn: its serial number when useDeviceSerial, otherwise the key of its
    // path (hidPathKey). The caller owns the result; null when nothing opened.
    static UsbHidCtrl *createOne(std::uint16_t vid, std::uint16_t pid, const std::string &sn,
                                 std::uint16_t usagePage, std::shared_ptr<VXHidCmdRecvFsm> cmdRecvFsm,
                                 HidDataCallback dataRecvCallback, bool useDeviceSerial);

    // Takes over the open handle and starts the worker at once. An empty sn
    // becomes the interface's serial number.
    UsbHidCtrl(hid_device *device, std::shared_ptr<VXHidCmdRecvFsm> cmdRecvFsm,
               HidDataCallback dataRecvCallback, std::string sn);
    // Stops and joins the worker, then closes the handle. Must not run on the
    // worker itself (that is, inside the data callback).
    ~UsbHidCtrl();

    UsbHidCtrl(const UsbHidCtrl &) = delete;
    UsbHidCtrl &operator=(const UsbHidCtrl &) = delete;

    // Writes one report now, padded to 32 bytes. Reports still queued are
    // written first, so a direct write never lands inside a queued message.
    // Returns the hidapi result (bytes written) or -1.
    int write(const void *data, unsigned len);
    // Queues one report (1 to 32 bytes) for the worker; 0 or -1.
    int writeAsync(const void *data, unsigned len);
    // One non-blocking read: the byte count, 0 when nothing is pending, or -1.
    int read(unsigned char *buffer, unsigned len);

    // Held across the reports of one directly written message: the worker
    // neither writes queued reports nor reads while it is held.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> lockWriter();

    std::uint16_t getVid() const { return vid_; }
    // The open hidapi handle, for chip loaders that talk to the device
    // directly while the worker is paused (setPause). Never closed or
    // replaced before the destructor.
    hid_device *getHandle() const { return device_; }
    std::uint16_t getPid() const { return pid_; }

    bool getPause() const { return pause_.load(); }
    // Returns the previous value, so that callers can restore it.
    bool setPause(bool pause) { return pause_.exchange(pause); }

    // Hands a complete message to the data callback (on the calling thread).
    void notifyData(const std::uint8_t *data, std::uint64_t len);

    // Held by a whole command of the command protocols, including its wait
    // for the reply.
    std::recursive_mutex &cmdMutex() { return cmdMutex_; }

private:
    // Ids of the enumeration entry stand in when the opened handle gives no
    // information about itself.
    UsbHidCtrl(hid_device *device, std::shared_ptr<VXHidCmdRecvFsm> cmdRecvFsm,
               HidDataCallback dataRecvCallback, std::string sn, std::uint16_t knownVid,
               std::uint16_t knownPid);

    // Platform side.
    struct InterfaceInfo
    {
        std::string path;
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        std::uint16_t usagePage = 0;
        std::string serialNumber; // UTF-8; empty when missing or not convertible
    };
    static std::vector<InterfaceInfo> listInterfaces(std::uint16_t vid, std::uint16_t pid);
    // `error` receives the errno of a failed open (0 when unknown).
    static hid_device *openPath(const std::string &path, int &error);
    static void closeHandle(hid_device *device);
    // Fills vid_, pid_ and, when sn_ is empty, sn_; false without information.
    bool loadDeviceInfo();
    void setNonBlocking();
    int rawWrite(const std::uint8_t *data, std::size_t len);
    int rawRead(std::uint8_t *data, std::size_t len);
    std::string errorText() const;

    friend std::unordered_set<VXRemoteDevice> enumRemoteHidDevices(std::uint16_t, std::uint16_t, std::uint16_t);

    void dataRecvLoop();
    int writeLocked(const std::uint8_t *data, unsigned len);
    void flushQueueLocked();
    std::shared_ptr<UsbHidCmd> takeQueued();

    std::recursive_mutex cmdMutex_;
    hid_device *device_ = nullptr;
    std::string sn_;
    std::uint16_t vid_ = 0;
    std::uint16_t pid_ = 0;
    std::recursive_mutex queueMutex_;
    // One writer per channel: the worker and direct writers take turns here.
    std::recursive_mutex writeMutex_;
    std::thread worker_;
    std::atomic<bool> running_{true};
    std::atomic<bool> pause_{false};
    std::shared_ptr<VXHidCmdRecvFsm> fsm_;
    std::list<std::shared_ptr<UsbHidCmd>> sendQueue_;
    HidDataCallback dataCallback_;
    std::mutex sleepMutex_;
    std::condition_variable sleepCond_;
};

// The HID interfaces of a remote-control receiver with this usage page,
// keyed by the key of their path.
std::unordered_set<VXRemoteDevice> enumRemoteHidDevices(std::uint16_t vid, std::uint16_t pid,
                                                        std::uint16_t usagePage);
