#pragma once

// A stand-in for the hidapi library: the same hid_* functions, linked into
// test executables in place of the real one, over simulated devices that a
// test plugs into FakeHidBus.
//
// A simulated device speaks HID command protocol version 1 or 2: it takes
// the reports written to it apart into commands, answers each command it has
// an answer for with a reply cut into input reports, and records everything
// written. Replies can be split into smaller fragments, held back for a
// number of reads, dropped or edited on their way out, and unsolicited
// reports can be pushed in at any time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavro::test {

using HidBytes = std::vector<std::uint8_t>;

// What hid_enumerate reports for one interface.
struct FakeHidInterface
{
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::wstring serialNumber;
    bool reportsNoSerialNumber = false; // serial_number is null, not empty
    std::wstring manufacturer;
    std::wstring product;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    int interfaceNumber = 0;
    std::uint16_t releaseNumber = 0;
};

// A command as the simulated device reassembled it.
struct FakeHidCommand
{
    int version = 0;  // 1 or 2
    HidBytes head;    // 3 bytes (version 1) or 4 (version 2)
    HidBytes payload; // the whole payload, as long as the header's total length
};

// Splits a message into the input reports a device of that protocol version
// sends: 32 bytes each, zero padded. fragmentSize 0 uses the protocol's
// largest (24 for version 2, 25 for version 1).
std::vector<HidBytes> fakeHidFragments(int version, const HidBytes &head, const HidBytes &payload,
                                       int fragmentSize = 0);

class FakeHidDevice
{
public:
    using Clock = std::chrono::steady_clock;
    // Answers a command with a reply payload; nullopt sends nothing.
    using Handler = std::function<std::optional<HidBytes>(const FakeHidCommand &)>;
    // Sees the reports of each reply before they queue up; may edit, drop,
    // reorder or add reports.
    using ReportFilter = std::function<void(std::vector<HidBytes> &)>;
    // Asked first for every report written (after it is recorded); may
    // answer through pushReport. A report it takes (true) never reaches the
    // protocol machinery. Runs on the writing thread with the device locked.
    using RawReportHook = std::function<bool(const HidBytes &report, FakeHidDevice &device)>;
    // Moves a fake clock on by the given milliseconds.
    using AdvanceClock = std::function<void(int ms)>;

    explicit FakeHidDevice(FakeHidInterface info);

    const FakeHidInterface &info() const { return info_; }

    // -- protocol
    // 1 (report id 7), 2 (report id 9, the default) or 0: nothing is taken
    // apart or answered, reports are only recorded.
    void setProtocol(int version);
    // A fixed reply payload for a head (3 or 4 bytes, compared exactly).
    void setReply(const HidBytes &head, const HidBytes &payload);
    void clearReplies();
    // Asked before the fixed replies.
    void setHandler(Handler handler);

    // -- shaping the replies
    void setReplyFragmentSize(int bytes);
    // The first report of each reply stays invisible for this many reads.
    void setReplyDelayReads(int reads);
    // Each further report of a reply stays invisible for this many reads
    // after the one before it was read.
    void setReplyGapReads(int reads);
    void setDropReplies(bool drop);
    void setReplyFilter(ReportFilter filter);

    // -- raw reports (chips behind the device's pass-through channel)
    void setRawReportHook(RawReportHook hook);

    // -- time
    // With a clock, a read with a time-out that finds nothing to deliver
    // (no input, or a held-back report, which then counts the read) returns
    // at once and moves the clock on by its time-out, so waits for silent
    // devices cost no real time. Empty restores real waiting.
    void setInstantTimeouts(AdvanceClock advance);

    // -- unsolicited input
    // One input report, padded to 32 bytes; invisible for delayReads reads.
    void pushReport(HidBytes report, int delayReads = 0);
    // A whole message, cut as a reply would be (without filter or delays).
    void pushMessage(const HidBytes &head, const HidBytes &payload);

    // -- failures
    void setWriteFails(bool fails);
    void setReadFails(bool fails);
    void setOpenFails(bool fails);
    // hid_get_device_info gives nothing for this device's handles.
    void setInfoMissing(bool missing);
    // Feature report answered by hid_get_feature_report for its report id.
    void setFeatureReport(const HidBytes &report);

    // -- records
    std::vector<HidBytes> writtenReports() const;
    std::vector<Clock::time_point> writeTimes() const;
    std::vector<FakeHidCommand> commands() const;
    std::vector<HidBytes> sentFeatureReports() const;
    // Messages whose reports stopped before the message was complete
    // because reports of another message came in between.
    int interruptedMessages() const;
    std::size_t pendingInput() const;
    int readCalls() const;
    int openHandles() const;
    bool nonBlocking() const;
    void clearRecords();
    // Wait for other threads (a channel's worker) to write or read.
    bool waitForWrites(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForInputDrained(std::chrono::milliseconds timeout) const;

    // -- used by the hid_* functions
    bool gone() const;
    bool openFails() const;
    bool infoMissing() const;
    int write(const std::uint8_t *data, std::size_t length, std::wstring &error);
    int read(std::uint8_t *data, std::size_t length, int timeoutMs, std::wstring &error);
    int sendFeature(const std::uint8_t *data, std::size_t length);
    int getFeature(std::uint8_t *data, std::size_t length);
    void opened(bool nonBlocking);
    void closed();
    void setNonBlocking(bool nonBlocking);
    void unplug();

private:
    struct Pending
    {
        HidBytes bytes;
        int delayReads = 0;
    };
    struct Assembly
    {
        bool active = false;
        HidBytes head;
        int lastIndex = 0;
        std::size_t total = 0;
        HidBytes payload;
    };

    void takeReport(const std::uint8_t *data, std::size_t length, std::vector<FakeHidCommand> &done);
    void answer(const FakeHidCommand &command);
    void queueReply(std::vector<HidBytes> reports, bool shaped);
    int deliverFront(std::uint8_t *data, std::size_t length);

    const FakeHidInterface info_;
    mutable std::recursive_mutex mutex_;
    mutable std::condition_variable_any changed_;
    int protocol_ = 2;
    std::map<HidBytes, HidBytes> replies_;
    Handler handler_;
    int fragmentSize_ = 0;
    int delayReads_ = 0;
    int gapReads_ = 0;
    bool dropReplies_ = false;
    ReportFilter filter_;
    RawReportHook rawHook_;
    AdvanceClock advanceClock_;
    bool writeFails_ = false;
    bool readFails_ = false;
    bool openFails_ = false;
    bool infoMissing_ = false;
    bool gone_ = false;
    std::map<std::uint8_t, HidBytes> featureReports_;
    std::deque<Pending> input_;
    Assembly assembly_;
    std::vector<HidBytes> written_;
    std::vector<Clock::time_point> writeTimes_;
    std::vector<FakeHidCommand> commands_;
    std::vector<HidBytes> sentFeatures_;
    int interrupted_ = 0;
    int readCalls_ = 0;
    int openHandles_ = 0;
    bool nonBlocking_ = false;
};

// Every simulated device of the process, in the order hid_enumerate lists
// them.
class FakeHidBus
{
public:
    static FakeHidBus &instance();

    std::shared_ptr<FakeHidDevice> addDevice(FakeHidInterface info);
    // The device leaves the enumeration; open handles fail from now on.
    void removeDevice(const std::string &path);
    // Removes every device.
    void reset();
    // Runs at the start of every hid_enumerate, on the calling thread (a
    // ThreadGate's arrive holds the caller there); empty removes it.
    void setEnumerateHook(std::function<void()> hook);
    // Runs in hid_exit, before it returns; empty removes it.
    void setExitHook(std::function<void()> hook);
    // Paths of the handles still open when hid_exit last ran, one entry per
    // handle.
    std::vector<std::string> openAtExit() const;
    int exitCalls() const;

    std::shared_ptr<FakeHidDevice> device(const std::string &path) const;
    std::vector<std::shared_ptr<FakeHidDevice>> devices() const;
    int initCalls() const;
    // Lists handed out by hid_enumerate and given back through
    // hid_free_enumeration (empty lists are null and not counted).
    int enumerationsOut() const;
    int enumerationsFreed() const;

    // -- used by the hid_* functions
    void countInit();
    void countEnumeration(bool freed);
    void runEnumerateHook();
    void handleOpened(const std::string &path);
    void handleClosed(const std::string &path);
    void exited();

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeHidDevice>> devices_;
    int initCalls_ = 0;
    int enumerationsOut_ = 0;
    int enumerationsFreed_ = 0;
    std::function<void()> enumerateHook_;
    std::function<void()> exitHook_;
    std::multiset<std::string> openPaths_;
    std::vector<std::string> openAtExit_;
    int exitCalls_ = 0;
};

} // namespace tavro::test
