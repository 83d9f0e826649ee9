/*
 * Provides the pieces these tests plug into UsbUvcMsgHandler. RecordingCtrl writes each control
 * call into a per-camera CallLog and remembers set values, and FakeLookup serves cameras and
 * controls and can block the loop on one camera's lookup. ResultLog keeps the handler's callbacks,
 * and UsbLogSink captures USB print output. Each class guards its state with its own mutex, and
 * all but UsbLogSink add a condition variable, so a test thread can wait, 5 s by default, for what
 * the handler's thread does. ResultLog and UsbLogSink hand out lambdas that capture this, which is
 * why the tests declare them before the handler.
 */
#pragma once

// Stand-ins for the device manager's side of the UVC message handler: a
// camera control that records what it is asked, and a lookup that can hold
// the handler's loop inside a batch.

#include "frameworks/qt/device/usb_device/UsbUvcMsgHandler.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"
#include "frameworks/qt/device/usb_device/platform/UsbUvcCtrl.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace uvctest {

using namespace std::chrono_literals;

// Calls in order: "gK" for a get, "sK=V" (+"a" when automatic) for a set,
// "|" where the handler looked the camera up for a new batch.
class CallLog
{
public:
    void add(const std::string &call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
        // Each new call wakes waitFor so it can check for a match again.
        changed_.notify_all();
    }
    std::string text() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string out;
        for (const auto &c : calls_)
            out += (out.empty() ? "" : " ") + c;
        return out;
    }
    bool waitFor(const std::string &expected, std::chrono::milliseconds timeout = 5s) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The text is rebuilt here rather than by calling text(), which would lock the same
        // non-recursive mutex already held and deadlock. The match is exact, so once the log grows
        // past the expected text it can never match again.
        return changed_.wait_for(lock, timeout, [&] {
            std::string out;
            for (const auto &c : calls_)
                out += (out.empty() ? "" : " ") + c;
            return out == expected;
        });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
};

// The tests rely on this order: the n-th entry is UvcKind n counting from 1, so Brightness is 1,
// Contrast 2 and Gain 10.
#define UVCTEST_KINDS(X)                                                                                           \
    X(Brightness) X(Contrast) X(Hue) X(Saturation) X(Sharpness) X(Gamma) X(ColorEnable) X(WhiteBalance)            \
        X(BacklightCompensation) X(Gain) X(PowerLineFrequency) X(Pan) X(Tilt) X(Roll) X(Zoom) X(Exposure) X(Iris)  \
            X(Focus)

class RecordingCtrl : public UsbUvcCtrl
{
public:
    explicit RecordingCtrl(CallLog &log) : log_(log) {}

// Each kind's override forwards to the shared get or set below with its UvcKind.
#define UVCTEST_OPS(Name)                                                                                          \
    UVCParameter get##Name() override { return get(UvcKind::Name); }                                               \
    std::int32_t set##Name(std::int32_t value, bool isAuto) override { return set(UvcKind::Name, value, isAuto); }
    UVCTEST_KINDS(UVCTEST_OPS)
#undef UVCTEST_OPS

    std::int32_t resetAllToDefault() override { return 0; }

private:
    // A kind that was never set reads 0 because operator[] inserts a zero, and the flags always
    // say manual.
    UVCParameter get(UvcKind kind)
    {
        log_.add("g" + std::to_string(static_cast<int>(kind)));
        UVCParameter param;
        param.val = values_[static_cast<int>(kind)];
        param.flags = kUvcFlagManual;
        return param;
    }
    std::int32_t set(UvcKind kind, std::int32_t value, bool isAuto)
    {
        // The value is stored so that a later get of the same kind returns it, which is how
        // read-backs report the written value; the set always returns 0.
        log_.add("s" + std::to_string(static_cast<int>(kind)) + "=" + std::to_string(value) + (isAuto ? "a" : ""));
        values_[static_cast<int>(kind)] = value;
        return 0;
    }

    CallLog &log_;
    std::map<int, std::int32_t> values_;
};

// FakeLookup keys its maps on the index, and the serial number changes with it.
inline VXUsbDevice camera(std::uint32_t index)
{
    VXUsbDevice device(0x328F, 0x0100, "SN" + std::to_string(index), {}, "camera");
    device.index = index;
    return device;
}

class FakeLookup : public UsbUvcDeviceLookup
{
public:
    // A camera the manager lists, with a control unless `withCtrl` is false.
    void add(std::uint32_t index, bool withCtrl = true)
    {
        // Adding an index again keeps its existing CallLog, so references already handed out stay
        // valid. With withCtrl false, no control is stored and getUsbUvcCtrl returns null for that
        // camera.
        std::lock_guard<std::mutex> lock(mutex_);
        listed_[index] = true;
        auto &log = logs_[index];
        if (!log)
            log = std::make_unique<CallLog>();
        if (withCtrl)
            ctrls_[index] = std::make_shared<RecordingCtrl>(*log);
    }
    CallLog &log(std::uint32_t index)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto &log = logs_[index];
        if (!log)
            log = std::make_unique<CallLog>();
        return *log;
    }
    // The next lookup of `index` waits until openGate.
    void closeGate(std::uint32_t index)
    {
        // There is only one gate: a new closeGate replaces the gated index and clears entered_, so
        // waitEntered waits for a fresh arrival.
        std::lock_guard<std::mutex> lock(mutex_);
        gated_ = index;
        gateClosed_ = true;
        entered_ = false;
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, 5s, [&] { return entered_; });
    }
    void openGate()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gateClosed_ = false;
        cv_.notify_all();
    }

    int getDeviceByIndex(std::uint32_t index, VXUsbDevice &out) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The blocked thread signals entered_ and then waits on the same variable, which releases
        // the mutex so openGate and the test's other calls can proceed.
        if (gateClosed_ && index == gated_) {
            entered_ = true;
            cv_.notify_all();
            cv_.wait(lock, [&] { return !gateClosed_; });
        }
        auto &log = logs_[index];
        if (!log)
            log = std::make_unique<CallLog>();
        // "|" is logged for every lookup, listed or not, before an unlisted index returns -1.
        log->add("|");
        if (!listed_.count(index))
            return -1;
        out = camera(index);
        return 0;
    }
    std::shared_ptr<UsbUvcCtrl> getUsbUvcCtrl(const VXUsbDevice &device, long *) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = ctrls_.find(device.index);
        return it == ctrls_.end() ? nullptr : it->second;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::uint32_t, bool> listed_;
    // CallLog holds a mutex and cannot be moved, so it is kept behind unique_ptr at a fixed
    // address that RecordingCtrl references.
    std::map<std::uint32_t, std::unique_ptr<CallLog>> logs_;
    std::map<std::uint32_t, std::shared_ptr<RecordingCtrl>> ctrls_;
    std::uint32_t gated_ = 0;
    bool gateClosed_ = false;
    bool entered_ = false;
};

struct Result {
    std::uint32_t index;
    UvcKind kind;
    UVCParameter param;
    UvcParamSource source;
};

class ResultLog
{
public:
    UsbUvcMsgHandler::ResultCallback callback()
    {
        // The lambda captures this, so the log must outlive the handler's calls; each result wakes
        // waitFor.
        return [this](const VXUsbDevice &device, UvcKind kind, UVCParameter param, UvcParamSource source) {
            std::lock_guard<std::mutex> lock(mutex_);
            results_.push_back({device.index, kind, param, source});
            cv_.notify_all();
        };
    }
    std::vector<Result> of(std::uint32_t index) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Result> out;
        for (const auto &r : results_) {
            if (r.index == index)
                out.push_back(r);
        }
        return out;
    }
    // Succeeds once there are at least count results for index, so results arriving later do not
    // make it fail.
    bool waitFor(std::uint32_t index, std::size_t count, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const auto &r : results_)
                n += r.index == index ? 1 : 0;
            return n >= count;
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Result> results_;
};

// Collects the USB layer's log lines while it lives.
class UsbLogSink
{
public:
    UsbLogSink()
    {
        // Replaces the USB layer's print function; the destructor clears it, so lines printed
        // after the sink ends are not kept anywhere.
        setUsbPrintFunc([this](LogLevel level, const std::string &text) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.emplace_back(level, text);
        });
    }
    ~UsbLogSink() { setUsbPrintFunc({}); }
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const auto &l : lines_)
            out.push_back(l.second);
        return out;
    }
    std::vector<std::pair<LogLevel, std::string>> entries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Counts lines that contain part, not the number of occurrences.
    int count(const std::string &part) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto &l : lines_)
            n += l.second.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<LogLevel, std::string>> lines_;
};

} // namespace uvctest
