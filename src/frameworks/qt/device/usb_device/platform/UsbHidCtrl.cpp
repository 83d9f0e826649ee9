/*
 * Opens one HID interface and drives its traffic. createOne picks an enumeration entry by usage
 * page, ids and key, opens it and hands the handle to the constructor. The constructor fills the
 * ids, makes reads non-blocking and starts dataRecvLoop. Writers share writeMutex_: write flushes
 * what writeAsync queued and then sends its own report. On each pass the worker reads one report
 * under that lock, feeds fsm_, delivers a finished message to the callback outside the lock, sends
 * at most one queued report and sleeps 20 ms. The destructor stops and joins the worker before
 * closing the handle.
 */
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"

#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace {
// The protocol header in front of a report's payload: 7 bytes for report
// id 7, 8 for the others.
unsigned headerLength(const std::uint8_t *report)
{
    return report[0] == 7 ? 7 : 8;
}

// Two lowercase hex digits per byte, high nibble first: {0x07, 0xa1} gives "07a1".
std::string hexBytes(const std::uint8_t *data, unsigned len)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned i = 0; i < len; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0f];
    }
    return out;
}
} // namespace

UsbHidCmd::UsbHidCmd(const void *bytes, std::size_t size)
{
    if (!bytes || size == 0)
        return;
    // nothrow new turns a failed allocation into a null data with len 0 instead of an exception,
    // and writeAsync checks for that. writeAsync passes at most 32 bytes, so the 32-bit len holds
    // the size.
    data.reset(new (std::nothrow) std::uint8_t[size]);
    if (!data)
        return;
    std::memcpy(data.get(), bytes, size);
    len = static_cast<std::uint32_t>(size);
}

// Both the state machine and the callback are required, because the worker calls fsm_ without
// checking it. An entry is tried only when usage page, ids and key all match. A failed open logs
// the errno text and moves on to the next matching entry, and the first successful open is
// returned.
UsbHidCtrl *UsbHidCtrl::createOne(std::uint16_t vid, std::uint16_t pid, const std::string &sn,
                                  std::uint16_t usagePage, std::shared_ptr<VXHidCmdRecvFsm> cmdRecvFsm,
                                  HidDataCallback dataRecvCallback, bool useDeviceSerial)
{
    if (!cmdRecvFsm || !dataRecvCallback) {
        usbPrint(3, "createOne failed, cmdRecvFsm or dataRecvCallback is null");
        return nullptr;
    }
    const auto interfaces = listInterfaces(vid, pid);
    if (interfaces.empty()) {
        usbPrint(0, "Usb device not support hid, vid=" + std::to_string(vid) + ", pid=" + std::to_string(pid));
        return nullptr;
    }
    for (const auto &entry : interfaces) {
        if (entry.usagePage != usagePage)
            continue;
        const std::string key = useDeviceSerial ? entry.serialNumber : hidPathKey(entry.path.c_str());
        if (entry.vendorId != vid || entry.productId != pid || key != sn)
            continue;
        int error = 0;
        hid_device *device = openPath(entry.path, error);
        if (!device) {
            usbPrint(3, "hid_open_path no:" + entry.path +
                            (error ? " (" + std::generic_category().message(error) + ")" : std::string()));
            continue;
        }
        usbPrint(0, "hid_open_path ok: " + entry.path);
        // The enumeration ids are passed along and stay in effect when loadDeviceInfo cannot read
        // the handle.
        return new UsbHidCtrl(device, std::move(cmdRecvFsm), std::move(dataRecvCallback), key, vid, pid);
    }
    return nullptr;
}

UsbHidCtrl::UsbHidCtrl(hid_device *device, std::shared_ptr<VXHidCmdRecvFsm> cmdRecvFsm,
                       HidDataCallback dataRecvCallback, std::string sn)
    : UsbHidCtrl(device, std::move(cmdRecvFsm), std::move(dataRecvCallback), std::move(sn), 0, 0)
{
}

UsbHidCtrl::UsbHidCtrl(hid_device *device, std::shared_ptr<VXHidCmdRecvFsm> cmdRecvFsm,
                       HidDataCallback dataRecvCallback, std::string sn, std::uint16_t knownVid,
                       std::uint16_t knownPid)
    : device_(device), sn_(std::move(sn)), vid_(knownVid), pid_(knownPid), fsm_(std::move(cmdRecvFsm)),
      dataCallback_(std::move(dataRecvCallback))
{
    // A failed info read only logs. The controller keeps working with the ids it was given, which
    // are zeros from the public constructor.
    if (!loadDeviceInfo()) {
        usbPrint(2, "hid_get_device_info failed, vid=" + std::to_string(vid_) + ", pid=" +
                        std::to_string(pid_) + ", sn=" + sn_);
    }
    // Non-blocking reads let the worker reach its queue and its sleep on each pass instead of
    // waiting for input while it holds writeMutex_.
    setNonBlocking();
    // A constructor that throws gets no destructor call. So when std::thread cannot start, the
    // handle is closed here and the exception is passed on to the caller.
    try {
        worker_ = std::thread(&UsbHidCtrl::dataRecvLoop, this);
    } catch (...) {
        closeHandle(device_);
        device_ = nullptr;
        throw;
    }
}

UsbHidCtrl::~UsbHidCtrl()
{
    {
        // running_ is cleared under sleepMutex_. This stops the worker from checking its wait
        // predicate, seeing true, and then sleeping through the notify. The join waits for the
        // current pass to finish, and only then is the handle closed, so the worker never touches
        // a closed handle.
        std::lock_guard<std::mutex> lock(sleepMutex_);
        running_.exchange(false);
    }
    sleepCond_.notify_all();
    if (worker_.joinable())
        worker_.join();
    worker_ = std::thread();
    closeHandle(device_);
    device_ = nullptr;
    dataCallback_ = nullptr;
    sendQueue_.clear();
    fsm_.reset();
    sn_.clear();
}

int UsbHidCtrl::write(const void *data, unsigned len)
{
    // The recursive lock lets a holder of lockWriter() write several reports in a row. Queued
    // reports go out before this one.
    std::lock_guard<std::recursive_mutex> writer(writeMutex_);
    flushQueueLocked();
    return writeLocked(static_cast<const std::uint8_t *>(data), len);
}

// The caller holds writeMutex_. Each write sends a full 32-byte report padded with zeros, so 5
// bytes become 5 bytes plus 27 zeros. Null data or len 0 sends 32 zeros, and more than 32 bytes is
// refused.
int UsbHidCtrl::writeLocked(const std::uint8_t *data, unsigned len)
{
    if (!device_) {
        usbPrint(3, "hid device has closed");
        return -1;
    }
    if (len > kReportSize) {
        usbPrint(3, "length is over");
        return -1;
    }
    std::uint8_t report[kReportSize] = {};
    if (data && len)
        std::memcpy(report, data, len);
    const int result = rawWrite(report, kReportSize);
    if (result < 0) {
        // The payload may carry pass phrases or stream addresses: only the
        // protocol header goes to the log.
        usbPrint(3, "Hid write error: " + errorText() + ", vid=" + std::to_string(vid_) +
                        ", pid=" + std::to_string(pid_) + ", sn=" + sn_ + ", length=" + std::to_string(len) +
                        ", cmd=" + hexBytes(report, headerLength(report)));
    }
    return result;
}

// The bytes are copied, so the caller may reuse its buffer at once. The report goes out on a later
// worker pass, or before the next direct write.
int UsbHidCtrl::writeAsync(const void *data, unsigned len)
{
    if (!device_) {
        usbPrint(3, "hid device has closed");
        return -1;
    }
    if (len < 1 || len > kReportSize) {
        usbPrint(3, "length is err:" + std::to_string(len));
        return -1;
    }
    std::lock_guard<std::recursive_mutex> lock(queueMutex_);
    auto cmd = std::make_shared<UsbHidCmd>(data, len);
    if (!cmd->data) {
        usbPrint(3, "malloc failed");
        return -1;
    }
    sendQueue_.push_back(std::move(cmd));
    return 0;
}

int UsbHidCtrl::read(unsigned char *buffer, unsigned len)
{
    if (!buffer)
        return -1;
    return rawRead(buffer, len);
}

std::unique_lock<std::recursive_mutex> UsbHidCtrl::lockWriter()
{
    return std::unique_lock<std::recursive_mutex>(writeMutex_);
}

void UsbHidCtrl::notifyData(const std::uint8_t *data, std::uint64_t len)
{
    if (dataCallback_)
        dataCallback_(vid_, pid_, sn_, data, len);
}

// Oldest first; null when the queue is empty. queueMutex_ is separate from writeMutex_, so
// writeAsync can queue while a write or read holds the writer.
std::shared_ptr<UsbHidCmd> UsbHidCtrl::takeQueued()
{
    std::lock_guard<std::recursive_mutex> lock(queueMutex_);
    if (sendQueue_.empty())
        return nullptr;
    auto cmd = std::move(sendQueue_.front());
    sendQueue_.pop_front();
    return cmd;
}

// Write errors are only logged by writeLocked and do not stop the loop, so the queue is always
// emptied even when the device fails.
void UsbHidCtrl::flushQueueLocked()
{
    while (auto cmd = takeQueued())
        writeLocked(cmd->data.get(), cmd->len);
}

// A read error ends this thread for good; after that, queued reports go out only through the next
// direct write. While paused, each pass skips the read but still sends one queued report and
// sleeps.
void UsbHidCtrl::dataRecvLoop()
{
    setCurrentThreadName("[USB][HID dataRecv]");
    while (running_.load()) {
        bool readNext = false;
        bool complete = false;
        {
            // Holding the writer while reading: a command that has set the
            // pause flag and then takes the writer knows that no read of
            // this loop is still under way.
            std::lock_guard<std::recursive_mutex> writer(writeMutex_);
            if (!pause_.load()) {
                std::uint8_t report[kReportSize] = {};
                const int result = rawRead(report, kReportSize);
                if (result < 0) {
                    usbPrint(3, "Hid read error: " + errorText());
                    return;
                }
                if (result > 0) {
                    // Any code other than kMessageComplete, such as a partial message, triggers
                    // the next read at once, with no sleep.
                    const auto code = fsm_->onDataRecv(report, static_cast<std::uint8_t>(result));
                    if (code == VXHidCmdRecvFsm::kMessageComplete)
                        complete = true;
                    else
                        readNext = true;
                }
            }
        }
        // Fragments of one message, or a burst of reports, are read back
        // to back.
        if (readNext)
            continue;
        // Only this loop feeds fsm_, so its message stays put meanwhile.
        if (complete && dataCallback_)
            dataCallback_(vid_, pid_, sn_, fsm_->buffer(), fsm_->bufferLen());

        {
            std::lock_guard<std::recursive_mutex> writer(writeMutex_);
            // One queued report per pass, then the 20 ms pause: five queued reports need about 100
            // ms when nothing is being read.
            if (auto cmd = takeQueued())
                writeLocked(cmd->data.get(), cmd->len);
        }

        std::unique_lock<std::mutex> lock(sleepMutex_);
        // The predicate wakes the worker early once the destructor clears running_ and notifies.
        sleepCond_.wait_for(lock, std::chrono::milliseconds(kPassIntervalMs),
                            [this] { return !running_.load(); });
    }
}

// Each interface with the wanted usage page becomes its own entry, keyed by hidPathKey of its path
// rather than by serial number.
std::unordered_set<VXRemoteDevice> enumRemoteHidDevices(std::uint16_t vid, std::uint16_t pid,
                                                        std::uint16_t usagePage)
{
    std::unordered_set<VXRemoteDevice> devices;
    const auto interfaces = UsbHidCtrl::listInterfaces(vid, pid);
    if (interfaces.empty()) {
        usbPrint(0, "No device, vid=" + std::to_string(vid) + ", pid=" + std::to_string(pid));
        return devices;
    }
    for (const auto &entry : interfaces) {
        if (entry.usagePage == usagePage)
            devices.insert(VXRemoteDevice(vid, pid, hidPathKey(entry.path.c_str()), usagePage));
    }
    return devices;
}
