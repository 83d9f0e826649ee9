/*
 * Stands in for the hidapi C library with devices that live inside the process. A test adds
 * FakeHidDevice objects to the FakeHidBus singleton and scripts them; the extern "C" hid_*
 * functions find a device by path, wrap it in a hid_device_ handle and pass writes, reads and
 * feature reports on to it. A device rebuilds written reports into commands in one of two
 * framings, answers each from a handler or a stored reply, and queues the answer as 32-byte
 * reports for later reads. Settings add delays, dropped replies, failures and unplugging. Device
 * and bus each guard their state with a mutex, and the device's condition variable wakes blocked
 * reads and test waits.
 */
#include "FakeHid.h"

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace tavro::test {
namespace {
// Every queued input report is padded to this size, and each framing's header plus its largest
// fragment fills it exactly: 7 + 25 and 8 + 24.
constexpr std::size_t kReportSize = 32;

int headerLength(int version)
{
    return version == 1 ? 7 : 8;
}

// The head is the report's leading bytes, its report id among them; every fragment of a message
// repeats them, and stored replies are keyed on them.
int headLength(int version)
{
    return version == 1 ? 3 : 4;
}

int maxFragment(int version)
{
    return version == 1 ? 25 : 24;
}

// Reports longer than 32 bytes are kept whole.
HidBytes padded(HidBytes report)
{
    if (report.size() < kReportSize)
        report.resize(kReportSize, 0);
    return report;
}
} // namespace

// Framing 1 puts the fragment index at byte 3, the total big-endian at bytes 4 and 5 and the
// fragment length at byte 6; any other version uses framing 2, one byte later with the total
// little-endian. Example: version 2 with a 50-byte payload and the default size gives fragments of
// 24, 24 and 2 bytes at indexes 0, 1 and 2.
std::vector<HidBytes> fakeHidFragments(int version, const HidBytes &head, const HidBytes &payload,
                                       int fragmentSize)
{
    const int header = headerLength(version);
    // A fragmentSize of zero or less means the largest fragment; a larger size is capped at it.
    const std::size_t size = static_cast<std::size_t>(
        fragmentSize > 0 ? std::min(fragmentSize, maxFragment(version)) : maxFragment(version));
    const std::size_t total = payload.size();
    std::vector<HidBytes> reports;
    std::size_t offset = 0;
    std::uint8_t index = 0;
    // A do-while, so an empty payload still gives one report, with total and fragment length 0.
    do {
        const std::size_t frag = std::min(total - offset, size);
        HidBytes report(kReportSize, 0);
        // A head shorter than the head length leaves zeros in its place; a longer one is cut.
        std::copy_n(head.begin(), std::min<std::size_t>(head.size(), std::size_t(headLength(version))),
                    report.begin());
        if (version == 1) {
            report[3] = index;
            report[4] = static_cast<std::uint8_t>(total >> 8);
            report[5] = static_cast<std::uint8_t>(total & 0xff);
            report[6] = static_cast<std::uint8_t>(frag);
        } else {
            report[4] = index;
            report[5] = static_cast<std::uint8_t>(total & 0xff);
            report[6] = static_cast<std::uint8_t>(total >> 8);
            report[7] = static_cast<std::uint8_t>(frag);
        }
        std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(offset), frag,
                    report.begin() + header);
        reports.push_back(std::move(report));
        offset += frag;
        ++index;
    } while (offset < total);
    return reports;
}

// ------------------------------------------------------------------ device

FakeHidDevice::FakeHidDevice(FakeHidInterface info) : info_(std::move(info)) {}

void FakeHidDevice::setProtocol(int version)
{
    std::lock_guard lock(mutex_);
    protocol_ = version;
    // A message half received in the old framing is dropped rather than continued in the new one.
    assembly_ = {};
}

void FakeHidDevice::setReply(const HidBytes &head, const HidBytes &payload)
{
    std::lock_guard lock(mutex_);
    // A second reply for the same head replaces the first.
    replies_[head] = payload;
}

void FakeHidDevice::clearReplies()
{
    std::lock_guard lock(mutex_);
    replies_.clear();
}

void FakeHidDevice::setHandler(Handler handler)
{
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void FakeHidDevice::setReplyFragmentSize(int bytes)
{
    std::lock_guard lock(mutex_);
    fragmentSize_ = bytes;
}

void FakeHidDevice::setReplyDelayReads(int reads)
{
    std::lock_guard lock(mutex_);
    delayReads_ = reads;
}

void FakeHidDevice::setReplyGapReads(int reads)
{
    std::lock_guard lock(mutex_);
    gapReads_ = reads;
}

void FakeHidDevice::setDropReplies(bool drop)
{
    std::lock_guard lock(mutex_);
    dropReplies_ = drop;
}

void FakeHidDevice::setReplyFilter(ReportFilter filter)
{
    std::lock_guard lock(mutex_);
    filter_ = std::move(filter);
}

void FakeHidDevice::setRawReportHook(RawReportHook hook)
{
    std::lock_guard lock(mutex_);
    rawHook_ = std::move(hook);
}

void FakeHidDevice::setInstantTimeouts(AdvanceClock advance)
{
    std::lock_guard lock(mutex_);
    advanceClock_ = std::move(advance);
}

void FakeHidDevice::pushReport(HidBytes report, int delayReads)
{
    std::lock_guard lock(mutex_);
    // A raw report, padded but not framed or filtered; delayReads holds it back for that many
    // reads, counted as read describes.
    input_.push_back({padded(std::move(report)), delayReads});
    changed_.notify_all();
}

void FakeHidDevice::pushMessage(const HidBytes &head, const HidBytes &payload)
{
    std::lock_guard lock(mutex_);
    // An unsolicited message in the current framing, split by the reply fragment size, but
    // unshaped: the filter and the reply delays do not apply.
    queueReply(fakeHidFragments(protocol_ == 1 ? 1 : 2, head, payload, fragmentSize_), false);
}

void FakeHidDevice::setWriteFails(bool fails)
{
    std::lock_guard lock(mutex_);
    writeFails_ = fails;
}

void FakeHidDevice::setReadFails(bool fails)
{
    std::lock_guard lock(mutex_);
    readFails_ = fails;
    // Wakes a blocked read so that it returns -1 at once.
    changed_.notify_all();
}

void FakeHidDevice::setOpenFails(bool fails)
{
    std::lock_guard lock(mutex_);
    openFails_ = fails;
}

void FakeHidDevice::setInfoMissing(bool missing)
{
    std::lock_guard lock(mutex_);
    infoMissing_ = missing;
}

void FakeHidDevice::setFeatureReport(const HidBytes &report)
{
    std::lock_guard lock(mutex_);
    // Stored under its first byte, the report id; a later report with the same id replaces it.
    if (!report.empty())
        featureReports_[report[0]] = report;
}

std::vector<HidBytes> FakeHidDevice::writtenReports() const
{
    std::lock_guard lock(mutex_);
    return written_;
}

std::vector<FakeHidDevice::Clock::time_point> FakeHidDevice::writeTimes() const
{
    std::lock_guard lock(mutex_);
    return writeTimes_;
}

std::vector<FakeHidCommand> FakeHidDevice::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<HidBytes> FakeHidDevice::sentFeatureReports() const
{
    std::lock_guard lock(mutex_);
    return sentFeatures_;
}

int FakeHidDevice::interruptedMessages() const
{
    std::lock_guard lock(mutex_);
    return interrupted_;
}

std::size_t FakeHidDevice::pendingInput() const
{
    std::lock_guard lock(mutex_);
    return input_.size();
}

int FakeHidDevice::readCalls() const
{
    std::lock_guard lock(mutex_);
    return readCalls_;
}

int FakeHidDevice::openHandles() const
{
    std::lock_guard lock(mutex_);
    return openHandles_;
}

bool FakeHidDevice::nonBlocking() const
{
    std::lock_guard lock(mutex_);
    return nonBlocking_;
}

// Clears only the records; queued input, replies, settings and the open-handle count stay.
void FakeHidDevice::clearRecords()
{
    std::lock_guard lock(mutex_);
    written_.clear();
    writeTimes_.clear();
    commands_.clear();
    sentFeatures_.clear();
    interrupted_ = 0;
    readCalls_ = 0;
}

bool FakeHidDevice::waitForWrites(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // write notifies before it checks for failure, so failed writes count here too.
    return changed_.wait_for(lock, timeout, [&] { return written_.size() >= count; });
}

bool FakeHidDevice::waitForInputDrained(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return input_.empty(); });
}

bool FakeHidDevice::gone() const
{
    std::lock_guard lock(mutex_);
    return gone_;
}

bool FakeHidDevice::openFails() const
{
    std::lock_guard lock(mutex_);
    return openFails_;
}

bool FakeHidDevice::infoMissing() const
{
    std::lock_guard lock(mutex_);
    return infoMissing_;
}

// Records every write with its time, failed ones included, then fails while unplugged or told to.
// A raw hook that returns true takes the report whole, and it is not rebuilt; otherwise each
// command the report completes is recorded and answered in turn. Hook, handler and filter all run
// with mutex_ held.
int FakeHidDevice::write(const std::uint8_t *data, std::size_t length, std::wstring &error)
{
    std::lock_guard lock(mutex_);
    written_.emplace_back(data, data + length);
    writeTimes_.push_back(Clock::now());
    changed_.notify_all();
    if (gone_ || writeFails_) {
        error = gone_ ? L"device disconnected" : L"write failed";
        return -1;
    }
    if (rawHook_ && rawHook_(HidBytes(data, data + length), *this))
        return static_cast<int>(length);
    std::vector<FakeHidCommand> done;
    takeReport(data, length, done);
    for (const auto &command : done) {
        commands_.push_back(command);
        answer(command);
    }
    return static_cast<int>(length);
}

void FakeHidDevice::takeReport(const std::uint8_t *data, std::size_t length, std::vector<FakeHidCommand> &done)
{
    // Rebuilds commands only for protocol 1 or 2, from reports that hold at least a header and
    // start with report id 7 (framing 1) or 9 (framing 2); any other report leaves the message in
    // progress alone.
    if (protocol_ != 1 && protocol_ != 2)
        return;
    const int version = protocol_;
    const std::size_t header = static_cast<std::size_t>(headerLength(version));
    const std::uint8_t reportId = version == 1 ? 7 : 9;
    if (length < header || data[0] != reportId)
        return;

    const HidBytes head(data, data + headLength(version));
    int index = 0;
    std::size_t total = 0;
    std::size_t frag = 0;
    if (version == 1) {
        index = data[3];
        total = std::size_t(data[4]) << 8 | data[5];
        frag = data[6];
    } else {
        index = data[4];
        total = data[5] | std::size_t(data[6]) << 8;
        frag = data[7];
    }
    // The stated fragment length is cut to what the report holds after the header.
    frag = std::min(frag, length - header);

    // Index 0 starts a new message and counts an unfinished one as interrupted. A later index
    // continues only with the same head and the index right after the last; anything else drops
    // the message in progress, counts it if there was one, and ignores the report.
    if (index == 0) {
        if (assembly_.active)
            ++interrupted_;
        assembly_ = {true, head, 0, total, {}};
    } else if (assembly_.active && assembly_.head == head && index == assembly_.lastIndex + 1) {
        assembly_.lastIndex = index;
    } else {
        if (assembly_.active)
            ++interrupted_;
        assembly_ = {};
        return;
    }
    assembly_.payload.insert(assembly_.payload.end(), data + header, data + header + frag);
    // Done once the bytes reach the total, with extra bytes cut off. Example: a total of 30 in
    // framing 2 takes 24 bytes from index 0 and 6 from index 1; a total of 0 completes at index 0.
    if (assembly_.payload.size() >= assembly_.total) {
        assembly_.payload.resize(assembly_.total);
        done.push_back({version, assembly_.head, assembly_.payload});
        assembly_ = {};
    }
}

void FakeHidDevice::answer(const FakeHidCommand &command)
{
    // The handler, when set, goes first, and a nullopt from it falls back to the reply stored for
    // the head. Drop mode applies only after the reply is chosen, so the handler still sees every
    // command.
    std::optional<HidBytes> reply;
    if (handler_)
        reply = handler_(command);
    if (!reply) {
        const auto it = replies_.find(command.head);
        if (it != replies_.end())
            reply = it->second;
    }
    if (!reply || dropReplies_)
        return;
    queueReply(fakeHidFragments(command.version, command.head, *reply, fragmentSize_), true);
}

void FakeHidDevice::queueReply(std::vector<HidBytes> reports, bool shaped)
{
    // Shaped replies pass through the filter, which may change the report list; then the first
    // waits delayReads_ reads and each later one gapReads_.
    if (shaped && filter_)
        filter_(reports);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const int delay = shaped ? (i == 0 ? delayReads_ : gapReads_) : 0;
        input_.push_back({padded(std::move(reports[i])), delay});
    }
    changed_.notify_all();
}

int FakeHidDevice::read(std::uint8_t *data, std::size_t length, int timeoutMs, std::wstring &error)
{
    std::unique_lock lock(mutex_);
    ++readCalls_;
    const auto ready = [&] { return gone_ || readFails_ || !input_.empty(); };
    // With instant timeouts on, a read with a timeout of 0 or more on a live, working device never
    // waits. It delivers the front report once that report's delay is 0; otherwise it takes one
    // off that delay, advances the test clock by a positive timeout and returns 0.
    if (advanceClock_ && timeoutMs >= 0 && !gone_ && !readFails_) {
        if (!input_.empty() && input_.front().delayReads == 0)
            return deliverFront(data, length);
        if (!input_.empty())
            --input_.front().delayReads;
        if (timeoutMs > 0)
            advanceClock_(timeoutMs);
        return 0;
    }
    // Otherwise a negative timeout waits for input, a positive one waits up to that long and 0
    // does not wait; an unplugged or failing device then returns -1 even with input queued.
    if (timeoutMs < 0)
        changed_.wait(lock, ready);
    else if (timeoutMs > 0)
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    if (gone_ || readFails_) {
        error = gone_ ? L"device disconnected" : L"read failed";
        return -1;
    }
    if (input_.empty())
        return 0;
    auto &front = input_.front();
    // Held-back reports count only the polls that find nothing.
    if (front.delayReads > 0 && timeoutMs == 0) {
        --front.delayReads;
        return 0;
    }
    // A blocking or timed read delivers a held-back report at once.
    return deliverFront(data, length);
}

int FakeHidDevice::deliverFront(std::uint8_t *data, std::size_t length)
{
    const auto &front = input_.front();
    // A buffer shorter than the report gets its first bytes, and the rest is discarded with it;
    // the return value is the number of bytes copied.
    const std::size_t n = std::min(length, front.bytes.size());
    std::memcpy(data, front.bytes.data(), n);
    input_.pop_front();
    changed_.notify_all();
    return static_cast<int>(n);
}

int FakeHidDevice::sendFeature(const std::uint8_t *data, std::size_t length)
{
    std::lock_guard lock(mutex_);
    // Fails with -1 while unplugged or while writes fail, and then records nothing, unlike write.
    if (gone_ || writeFails_)
        return -1;
    sentFeatures_.emplace_back(data, data + length);
    return static_cast<int>(length);
}

int FakeHidDevice::getFeature(std::uint8_t *data, std::size_t length)
{
    std::lock_guard lock(mutex_);
    if (gone_ || length == 0)
        return -1;
    // The caller puts the wanted report id in data[0]; the stored report, id byte included, is
    // copied up to length bytes.
    const auto it = featureReports_.find(data[0]);
    if (it == featureReports_.end())
        return -1;
    const std::size_t n = std::min(length, it->second.size());
    std::memcpy(data, it->second.data(), n);
    return static_cast<int>(n);
}

void FakeHidDevice::opened(bool nonBlocking)
{
    std::lock_guard lock(mutex_);
    // Counts the handles open on the device; the blocking mode is the one set by the last open or
    // hid_set_nonblocking.
    ++openHandles_;
    nonBlocking_ = nonBlocking;
}

void FakeHidDevice::closed()
{
    std::lock_guard lock(mutex_);
    --openHandles_;
    changed_.notify_all();
}

void FakeHidDevice::setNonBlocking(bool nonBlocking)
{
    std::lock_guard lock(mutex_);
    nonBlocking_ = nonBlocking;
}

void FakeHidDevice::unplug()
{
    std::lock_guard lock(mutex_);
    // Wakes blocked reads and waits so that they see the device gone.
    gone_ = true;
    changed_.notify_all();
}

// --------------------------------------------------------------------- bus

// Devices opened through the bus are closed by the program's singletons in
// their destructors at exit, which may run after a bus destroyed with the
// other statics: the bus lives to the end of the process.
FakeHidBus &FakeHidBus::instance()
{
    static FakeHidBus *const bus = new FakeHidBus;
    return *bus;
}

std::shared_ptr<FakeHidDevice> FakeHidBus::addDevice(FakeHidInterface info)
{
    // Paths are not checked for duplicates; device() returns the first match in the order added.
    auto device = std::make_shared<FakeHidDevice>(std::move(info));
    std::lock_guard lock(mutex_);
    devices_.push_back(device);
    return device;
}

void FakeHidBus::removeDevice(const std::string &path)
{
    std::lock_guard lock(mutex_);
    // Each device with the path is unplugged and dropped from the bus; handles that hold it keep
    // the object, and their reads and writes then fail.
    for (auto it = devices_.begin(); it != devices_.end();) {
        if ((*it)->info().path == path) {
            (*it)->unplug();
            it = devices_.erase(it);
        } else {
            ++it;
        }
    }
}

void FakeHidBus::reset()
{
    std::lock_guard lock(mutex_);
    // Unplugs every device before forgetting them, so open handles fail as after an unplug.
    for (const auto &device : devices_)
        device->unplug();
    devices_.clear();
}

std::shared_ptr<FakeHidDevice> FakeHidBus::device(const std::string &path) const
{
    std::lock_guard lock(mutex_);
    for (const auto &device : devices_) {
        if (device->info().path == path)
            return device;
    }
    return nullptr;
}

std::vector<std::shared_ptr<FakeHidDevice>> FakeHidBus::devices() const
{
    std::lock_guard lock(mutex_);
    return devices_;
}

int FakeHidBus::initCalls() const
{
    std::lock_guard lock(mutex_);
    return initCalls_;
}

void FakeHidBus::setEnumerateHook(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    enumerateHook_ = std::move(hook);
}

void FakeHidBus::runEnumerateHook()
{
    // The hook is copied under the lock and run after the lock is released, so it may call back
    // into the bus, for instance to add a device.
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = enumerateHook_;
    }
    if (hook)
        hook();
}

void FakeHidBus::setExitHook(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    exitHook_ = std::move(hook);
}

std::vector<std::string> FakeHidBus::openAtExit() const
{
    std::lock_guard lock(mutex_);
    return openAtExit_;
}

int FakeHidBus::exitCalls() const
{
    std::lock_guard lock(mutex_);
    return exitCalls_;
}

void FakeHidBus::handleOpened(const std::string &path)
{
    std::lock_guard lock(mutex_);
    openPaths_.insert(path);
}

void FakeHidBus::handleClosed(const std::string &path)
{
    std::lock_guard lock(mutex_);
    // Erasing through the iterator removes a single entry for the path.
    if (const auto it = openPaths_.find(path); it != openPaths_.end())
        openPaths_.erase(it);
}

void FakeHidBus::exited()
{
    // Records which paths were still open when hid_exit ran, then runs the exit hook outside the
    // lock.
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        ++exitCalls_;
        openAtExit_.assign(openPaths_.begin(), openPaths_.end());
        hook = exitHook_;
    }
    if (hook)
        hook();
}

void FakeHidBus::countInit()
{
    std::lock_guard lock(mutex_);
    ++initCalls_;
}

int FakeHidBus::enumerationsOut() const
{
    std::lock_guard lock(mutex_);
    return enumerationsOut_;
}

int FakeHidBus::enumerationsFreed() const
{
    std::lock_guard lock(mutex_);
    return enumerationsFreed_;
}

void FakeHidBus::countEnumeration(bool freed)
{
    std::lock_guard lock(mutex_);
    // hid_enumerate counts each non-empty list it returns and hid_free_enumeration each non-null
    // list it frees, so tests can compare the two.
    ++(freed ? enumerationsFreed_ : enumerationsOut_);
}

} // namespace tavro::test

// ------------------------------------------------------------ hid_* functions

using tavro::test::FakeHidBus;
using tavro::test::FakeHidDevice;

// A handle shares ownership of its device, so the object outlives its removal from the bus; info
// is built on first request and freed by hid_close.
struct hid_device_
{
    std::shared_ptr<FakeHidDevice> device;
    bool nonBlocking = false;
    std::wstring error = L"Success";
    hid_device_info *info = nullptr;
};

namespace {
std::mutex &globalErrorMutex()
{
    // Error text for calls made without a handle, guarded by its own mutex.
    static std::mutex mutex;
    return mutex;
}

std::wstring &globalError()
{
    static std::wstring error = L"Success";
    return error;
}

void setGlobalError(const std::wstring &text)
{
    std::lock_guard lock(globalErrorMutex());
    globalError() = text;
}

wchar_t *copyWide(const std::wstring &text)
{
    // malloc, so that freeInfoList's free matches; the result is null when allocation fails.
    auto *copy = static_cast<wchar_t *>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy)
        std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

char *copyNarrow(const std::string &text)
{
    auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

hid_device_info *makeInfo(const tavro::test::FakeHidInterface &in)
{
    // calloc leaves next and every field not set below zero or null.
    auto *info = static_cast<hid_device_info *>(std::calloc(1, sizeof(hid_device_info)));
    if (!info)
        return nullptr;
    info->path = copyNarrow(in.path);
    info->vendor_id = in.vendorId;
    info->product_id = in.productId;
    info->serial_number = in.reportsNoSerialNumber ? nullptr : copyWide(in.serialNumber);
    info->release_number = in.releaseNumber;
    info->manufacturer_string = copyWide(in.manufacturer);
    info->product_string = copyWide(in.product);
    info->usage_page = in.usagePage;
    info->usage = in.usage;
    info->interface_number = in.interfaceNumber;
    info->bus_type = HID_API_BUS_USB;
    return info;
}

int copyString(const std::wstring &text, wchar_t *out, size_t maxlen)
{
    // Copies at most maxlen - 1 characters and always terminates the string; a null buffer or a
    // maxlen of 0 gives -1.
    if (!out || maxlen == 0)
        return -1;
    const size_t n = std::min(text.size(), maxlen - 1);
    std::wmemcpy(out, text.c_str(), n);
    out[n] = L'\0';
    return 0;
}
} // namespace

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void)
{
    // Only counts the call, and always succeeds.
    FakeHidBus::instance().countInit();
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void)
{
    FakeHidBus::instance().exited();
    return 0;
}

struct hid_device_info HID_API_EXPORT *HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                    unsigned short product_id)
{
    // The enumerate hook runs first, so devices it adds are listed. The list follows bus order,
    // with a 0 vendor or product id matching any; if an allocation fails, the list built so far is
    // returned.
    FakeHidBus::instance().runEnumerateHook();
    hid_device_info *first = nullptr;
    hid_device_info *last = nullptr;
    for (const auto &device : FakeHidBus::instance().devices()) {
        const auto &in = device->info();
        if ((vendor_id && in.vendorId != vendor_id) || (product_id && in.productId != product_id))
            continue;
        hid_device_info *info = makeInfo(in);
        if (!info)
            break;
        (last ? last->next : first) = info;
        last = info;
    }
    // An empty result is null and is not counted.
    if (first)
        FakeHidBus::instance().countEnumeration(false);
    return first;
}

static void freeInfoList(struct hid_device_info *devs)
{
    while (devs) {
        hid_device_info *next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info *devs)
{
    if (devs)
        FakeHidBus::instance().countEnumeration(true);
    freeInfoList(devs);
}

HID_API_EXPORT hid_device *HID_API_CALL hid_open_path(const char *path)
{
    auto device = path ? FakeHidBus::instance().device(path) : nullptr;
    if (!device || device->gone() || device->openFails()) {
        // As hidraw's open(2): a node the user may not open, or none.
        errno = device && device->openFails() ? EACCES : ENOENT;
        setGlobalError(L"failed to open device");
        return nullptr;
    }
    // A new handle starts in blocking mode, and the bus lists the path as open until hid_close.
    auto *handle = new hid_device_;
    handle->device = device;
    device->opened(false);
    FakeHidBus::instance().handleOpened(device->info().path);
    return handle;
}

HID_API_EXPORT hid_device *HID_API_CALL hid_open(unsigned short vendor_id, unsigned short product_id,
                                                  const wchar_t *serial_number)
{
    // Opens the first device with these ids and, when one is given, this serial number; the open
    // can still fail as hid_open_path does.
    for (const auto &device : FakeHidBus::instance().devices()) {
        const auto &in = device->info();
        if (in.vendorId != vendor_id || in.productId != product_id)
            continue;
        if (serial_number && in.serialNumber != serial_number)
            continue;
        return hid_open_path(in.path.c_str());
    }
    setGlobalError(L"device not found");
    return nullptr;
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    if (!dev || !data)
        return -1;
    return dev->device->write(data, length, dev->error);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device *dev, unsigned char *data, size_t length,
                                                 int milliseconds)
{
    if (!dev || !data)
        return -1;
    return dev->device->read(data, length, milliseconds, dev->error);
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device *dev, unsigned char *data, size_t length)
{
    if (!dev)
        return -1;
    // Blocking handles wait with no limit (-1); non-blocking ones poll once (0).
    return hid_read_timeout(dev, data, length, dev->nonBlocking ? 0 : -1);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device *dev, int nonblock)
{
    if (!dev)
        return -1;
    // The mode is kept on the handle, which hid_read uses, and on the device, which tests read.
    dev->nonBlocking = nonblock != 0;
    dev->device->setNonBlocking(dev->nonBlocking);
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device *dev, const unsigned char *data,
                                                        size_t length)
{
    if (!dev || !data)
        return -1;
    return dev->device->sendFeature(data, length);
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device *dev, unsigned char *data, size_t length)
{
    if (!dev || !data)
        return -1;
    return dev->device->getFeature(data, length);
}

int HID_API_EXPORT HID_API_CALL hid_get_input_report(hid_device *dev, unsigned char *, size_t)
{
    // Always fails, leaving the reason in the handle's error text.
    if (dev)
        dev->error = L"input reports are not supported";
    return -1;
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device *dev)
{
    if (!dev)
        return;
    // Tells the device and the bus, then frees the cached info list and the handle itself, so dev
    // must not be used afterwards.
    dev->device->closed();
    FakeHidBus::instance().handleClosed(dev->device->info().path);
    freeInfoList(dev->info);
    delete dev;
}

int HID_API_EXPORT_CALL hid_get_manufacturer_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    return dev ? copyString(dev->device->info().manufacturer, string, maxlen) : -1;
}

int HID_API_EXPORT_CALL hid_get_product_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    return dev ? copyString(dev->device->info().product, string, maxlen) : -1;
}

int HID_API_EXPORT_CALL hid_get_serial_number_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    return dev ? copyString(dev->device->info().serialNumber, string, maxlen) : -1;
}

struct hid_device_info HID_API_EXPORT *HID_API_CALL hid_get_device_info(hid_device *dev)
{
    // Null when the device is set to lack its info; otherwise built once and owned by the handle
    // until hid_close frees it.
    if (!dev || dev->device->infoMissing())
        return nullptr;
    if (!dev->info)
        dev->info = makeInfo(dev->device->info());
    return dev->info;
}

int HID_API_EXPORT_CALL hid_get_indexed_string(hid_device *dev, int, wchar_t *, size_t)
{
    if (dev)
        dev->error = L"indexed strings are not supported";
    return -1;
}

HID_API_EXPORT const wchar_t *HID_API_CALL hid_error(hid_device *dev)
{
    // With a handle, its last error; otherwise the process-wide text left by a failed open.
    if (dev)
        return dev->error.c_str();
    std::lock_guard lock(globalErrorMutex());
    return globalError().c_str();
}

HID_API_EXPORT const struct hid_api_version *HID_API_CALL hid_version(void)
{
    // Reports the version macros of the hidapi header this is built against.
    static const hid_api_version version = {HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR,
                                            HID_API_VERSION_PATCH};
    return &version;
}

HID_API_EXPORT const char *HID_API_CALL hid_version_str(void)
{
    return HID_API_VERSION_STR;
}

} // extern "C"
