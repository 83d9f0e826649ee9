/*
 * Runs the UVC request queue. Callers queue gets and sets per camera under one mutex, and a loop
 * thread swaps all queues out, runs them against each camera's control without the lock, and hands
 * each read value to the callback. Cameras map by device index to one of kSlotCount slots, each
 * with its own list. Every set is followed by a queued get of the same control, which the loop
 * picks up on a later pass, and a second thread only re-signals the loop after such read-backs.
 * Repeated requests are merged when they are queued, in sendMsgInner.
 */
#include "frameworks/qt/device/usb_device/UsbUvcMsgHandler.h"

#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"
#include "frameworks/qt/device/usb_device/platform/UsbUvcCtrl.h"
#include "frameworks/qt/tool/MonotonicClock.h"

#include <bitset>
#include <chrono>
#include <vector>

namespace {

// Wall-clock milliseconds truncated to 32 bits. The wall clock is read once
// and then advanced by the program's monotonic clock, so a clock step cannot
// split or join merges, and tests can drive the merge window.
std::int32_t nowMs32()
{
    // Both anchors are function statics initialised on the first call, so the wall clock is read a
    // single time for the life of the program.
    static const std::int64_t wallAnchor = std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count();
    static const std::int64_t monoAnchor = vx::clock::nowMs();
    const std::int64_t now = wallAnchor + (vx::clock::nowMs() - monoAnchor);
    // The casts keep the low 32 bits with a well-defined wrap; a value past 2^31 comes out
    // negative, which elapsedMs tolerates.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(now)));
}

std::uint32_t elapsedMs(std::int32_t now, std::int32_t then)
{
    // Unsigned subtraction gives the right gap across a wrap: then -3 (0xFFFFFFFD) and now 2 give
    // 5.
    return static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(then);
}

} // namespace

UsbUvcMsgHandler &UsbUvcMsgHandler::getInstance()
{
    // Function static: built, with its two threads started, on the first call, and destroyed at
    // program exit, which joins them.
    static UsbUvcMsgHandler instance;
    return instance;
}

UsbUvcMsgHandler::UsbUvcMsgHandler()
{
    // The threads start in the constructor body, after every member is initialised, so they see a
    // ready mutex and running already true.
    loopThread = std::make_unique<std::thread>([this] { msgHandleLoop(); });
    notifyThread = std::make_unique<std::thread>([this] { notifyLoop(); });
}

UsbUvcMsgHandler::~UsbUvcMsgHandler()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Cleared under the mutex so a thread between checking its wait predicate and going to
        // sleep cannot miss the change and sleep through shutdown.
        running = false;
        msgCv.notify_all();
        notifyCv.notify_all();
    }
    loopThread->join();
    notifyThread->join();
}

void UsbUvcMsgHandler::setCallback(ResultCallback cb)
{
    std::lock_guard<std::mutex> lock(mutex);
    callback = std::move(cb);
}

void UsbUvcMsgHandler::setDeviceLookup(std::shared_ptr<UsbUvcDeviceLookup> lookup)
{
    // Declared before the lock, so the old lookup is released after the mutex is unlocked, never
    // while it is held.
    std::shared_ptr<UsbUvcDeviceLookup> previous;
    std::lock_guard<std::mutex> lock(mutex);
    previous.swap(deviceLookup);
    deviceLookup = std::move(lookup);
}

int UsbUvcMsgHandler::sendMsg(const VXUsbDevice &device, UvcType type, UvcKind kind, std::int32_t val,
                              bool isAuto, UvcParamSource source)
{
    // Read without the lock; once shutdown has begun nothing is queued and 0 is still returned.
    if (!running)
        return 0;
    std::lock_guard<std::mutex> lock(mutex);
    const int result = sendMsgInner(device, type, kind, val, isAuto, source);
    // Only a queued or merged request wakes the loop; a refused one (-1) leaves it asleep.
    if (result == 0)
        msgCv.notify_one();
    return result;
}

void UsbUvcMsgHandler::removeDevice(const VXUsbDevice &device)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = deviceSlots.find(device.index);
    if (it == deviceSlots.end())
        return;
    // The slot becomes free for the next new camera. Requests already swapped into a running batch
    // are not touched by clearing here.
    const int slot = it->second;
    deviceSlots.erase(it);
    if (slot >= 0 && slot < kSlotCount)
        msgLists[slot].clear();
}

int UsbUvcMsgHandler::sendMsgInner(const VXUsbDevice &device, UvcType type, UvcKind kind,
                                   std::int32_t val, bool isAuto, UvcParamSource source)
{
    int slot = 0;
    const auto found = deviceSlots.find(device.index);
    if (found != deviceSlots.end()) {
        slot = found->second;
    } else {
        // A new camera takes the lowest slot no other camera holds: with slots 0, 1 and 3 taken it
        // gets 2. With all 16 taken, the request is refused.
        if (deviceSlots.size() >= kSlotCount) {
            usbPrint(0, "Device map over");
            return -1;
        }
        std::bitset<kSlotCount> used;
        for (const auto &entry : deviceSlots)
            used.set(static_cast<std::size_t>(entry.second));
        while (used.test(static_cast<std::size_t>(slot)))
            ++slot;
        deviceSlots.emplace(device.index, slot);
    }

    const std::int32_t now = nowMs32();
    auto &list = msgLists[slot];
    const auto typeValue = static_cast<std::uint16_t>(type);
    const auto kindValue = static_cast<std::uint16_t>(kind);

    if (!list.empty()) {
        if (type == UvcType::Set) {
            // A slider drag: the newest value replaces the queued one.
            UvcMsg &last = list.back();
            // Only the very last entry is checked, so a set of another control in between starts a
            // new entry and the order of different writes is kept.
            if (last.type == typeValue && last.msg == kindValue) {
                last.val = val;
                last.isAuto = isAuto;
                last.end = now;
                ++last.repeat;
                return 0;
            }
        } else if (type == UvcType::Get) {
            // Walks back to the newest get of the same control; only that entry can absorb the
            // request.
            for (auto it = list.end(); it != list.begin();) {
                --it;
                if (it->type != typeValue || it->msg != kindValue)
                    continue;
                // The window counts from the first request of the merged entry, not from the
                // latest one. Gets at 0, 2 and 4 ms fold into one entry, and a get at 6 ms starts
                // a new one.
                if (elapsedMs(now, it->begin) < kGetMergeWindowMs) {
                    // The merged get moves to the back, so it runs after any set queued since it
                    // was first asked for and reports the value after that write.
                    UvcMsg moved = *it;
                    list.erase(it);
                    moved.end = now;
                    ++moved.repeat;
                    list.push_back(moved);
                    return 0;
                }
                break;
            }
        }
    }

    // No merge applied, so a new entry is made with begin and end both now and repeat 0.
    UvcMsg msg;
    msg.type = typeValue;
    msg.msg = kindValue;
    msg.begin = now;
    msg.end = now;
    msg.repeat = 0;
    msg.val = val;
    msg.isAuto = isAuto;
    msg.source = static_cast<std::uint8_t>(source);
    list.push_back(msg);
    return 0;
}

bool UsbUvcMsgHandler::anyQueuedLocked() const
{
    for (const auto &list : msgLists) {
        if (!list.empty())
            return true;
    }
    return false;
}

void UsbUvcMsgHandler::msgHandleLoop()
{
    setCurrentThreadName("[USB][UvcMsgHandler Loop]");
    while (running) {
        std::unordered_map<std::uint32_t, int> slotMap;
        std::array<std::list<UvcMsg>, kSlotCount> batch;
        ResultCallback resultCallback;
        std::shared_ptr<UsbUvcDeviceLookup> lookup;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Wakes on shutdown or on any non-empty list; the predicate makes a spurious or early
            // wake harmless.
            msgCv.wait(lock, [this] { return !running || anyQueuedLocked(); });
            if (!running)
                return;
            // A snapshot of slots, lists, callback and lookup lets requests be queued, cameras be
            // removed and the lookup be replaced while the driver calls run unlocked.
            slotMap = deviceSlots;
            for (int i = 0; i < kSlotCount; ++i)
                batch[i].swap(msgLists[i]);
            resultCallback = callback;
            lookup = deviceLookup;
        }

        bool readBacksAdded = false;
        for (const auto &[index, slot] : slotMap) {
            if (slot < 0 || slot >= kSlotCount || batch[slot].empty())
                continue;
            VXUsbDevice device;
            // With no lookup, or with a camera the lookup no longer lists, that camera's whole
            // batch is dropped without any callback.
            if (!lookup || lookup->getDeviceByIndex(index, device) != 0)
                continue;
            std::shared_ptr<UsbUvcCtrl> ctrl = lookup->getUsbUvcCtrl(device, nullptr);
            if (!ctrl)
                continue;

            std::vector<UvcMsg> readBacks;
            for (const UvcMsg &msg : batch[slot]) {
                usbPrint(0, "Msg in queue:" + msg.toString());
                // Only 1 to kUvcKindCount index the accessor tables; 0 and larger values are
                // skipped.
                if (msg.msg == 0 || msg.msg > kUvcKindCount)
                    continue;
                const auto kind = static_cast<UvcKind>(msg.msg);
                const auto source = static_cast<UvcParamSource>(msg.source);
                if (msg.type == static_cast<std::uint16_t>(UvcType::Get)) {
                    // Calls the synchronous getter for this kind through a member-pointer table
                    // indexed by the kind's number.
                    const UVCParameter param = (ctrl.get()->*vx::usb::kUvcGetters[msg.msg])();
                    if (resultCallback)
                        resultCallback(device, kind, param, source);
                } else if (msg.type == static_cast<std::uint16_t>(UvcType::Set)) {
                    // A failed write is not reported: the read-back shows
                    // what the camera holds.
                    (ctrl.get()->*vx::usb::kUvcSetters[msg.msg])(msg.val, msg.isAuto);
                    UvcMsg readBack;
                    readBack.msg = msg.msg;
                    readBack.source = msg.source;
                    // Only kind and source are kept, so the read-back is queued as a get with
                    // value 0.
                    readBacks.push_back(readBack);
                }
            }

            if (!readBacks.empty()) {
                std::lock_guard<std::mutex> lock(mutex);
                for (const UvcMsg &readBack : readBacks) {
                    // Read-backs go through the same merging, so two read-backs of one control
                    // from a single batch fold into one get.
                    sendMsgInner(device, UvcType::Get, static_cast<UvcKind>(readBack.msg), 0, false,
                                 static_cast<UvcParamSource>(readBack.source));
                }
                readBacksAdded = true;
            }
            // Drops this pass's reference before moving to the next camera.
            ctrl.reset();
        }

        if (readBacksAdded) {
            std::lock_guard<std::mutex> lock(mutex);
            // Flag and signal are set together, so the notify thread sees the request even if it
            // was not yet waiting.
            readBacksQueued = true;
            notifyCv.notify_one();
        }
    }
}

void UsbUvcMsgHandler::notifyLoop()
{
    setCurrentThreadName("[USB][UvcMsgHandler Notify]");
    while (running) {
        std::unique_lock<std::mutex> lock(mutex);
        notifyCv.wait(lock, [this] { return !running || readBacksQueued; });
        if (!running)
            return;
        readBacksQueued = false;
        // Wakes the loop once more. The read-backs are already in msgLists, so its predicate
        // holds.
        msgCv.notify_one();
    }
}
