// The FIC760x driver against simulated chips: serial numbers, the run and
// its progress, the real product id, and the capture devices of a sysfs tree.
#include "FicFixtures.h"

#include "fic_internal.h"
#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"
#include "platform/upgrade_sdk/FIC760XUpgrade/Fic760xUpgradeControl.h"
#include "support/LogCapture.h"
#include "support/SysfsTree.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

using namespace tavro::test;

namespace {

// Flash offset of the serial's copy. The driver logs it in decimal: 0x51000 = 331776.
constexpr uint32_t kSnOffset = 0x51000;
// Valid serials, one letter followed by fifteen digits, the form IsSnValid accepts.
const char *const kSerialA = "A123456789012345";
const char *const kSerialB = "B234567890123456";
const char *const kSerialC = "C345678901234567";

// What the monitor did, in the order it did it, on the thread of the run.
struct Event
{
    // Sample is a value the monitor read from getUpgradeProgress, a fraction that gate turns into
    // a percentage. Progress is a percentage the driver emitted. Complete is 1 for success and 0
    // for failure.
    enum Kind { Sample, Progress, Complete } kind;
    float value;
};

// The driver with the monitor's reads of the progress and the flash reads
// in view.
class ObservedControl : public Fic760xUpgradeControl
{
public:
    // -1 gives the driver no flash offset for the serial; cases built with it read no serial from
    // flash.
    explicit ObservedControl(int snFlashOffset = -1)
        : Fic760xUpgradeControl(nullptr, snFlashOffset)
    {
        // The driver's own signals are recorded next to the samples, in one ordered list.
        connect(this, &AbstractFic760xUpgradeControl::sigFic760xProgress, this,
                [this](int progress) { note({Event::Progress, float(progress)}); });
        connect(this, &AbstractFic760xUpgradeControl::sigUpgradeComplete, this,
                [this](bool ok) { note({Event::Complete, ok ? 1.0f : 0.0f}); });
    }

    // Records each value the monitor reads and hands it back unchanged.
    float getUpgradeProgress() override
    {
        const float progress = Fic760xUpgradeControl::getUpgradeProgress();
        note({Event::Sample, progress});
        return progress;
    }

    // Records the offset of each flash read before doing it; tests compare the list with copies of
    // kSnOffset.
    int getOpaqueDataFromFlash(unsigned offset, unsigned char *buffer, unsigned length) override
    {
        opaqueReads.push_back(offset);
        return Fic760xUpgradeControl::getOpaqueDataFromFlash(offset, buffer, length);
    }

    // Holds the flashing thread until the monitor has read the progress as
    // it stands now.
    void waitUntilSampled()
    {
        // Read through the base class so this read is not itself recorded as a sample.
        const float now = Fic760xUpgradeControl::getUpgradeProgress();
        std::unique_lock<std::mutex> lock(m_mutex);
        // Only samples after this point count, so an earlier sample of the same value cannot
        // release the wait.
        const std::size_t from = m_events.size();
        // Waits at most 30 seconds, then returns whether or not the monitor has sampled.
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            for (std::size_t i = from; i < m_events.size(); ++i) {
                // An exact compare works because the monitor reads the same stored value.
                if (m_events[i].kind == Event::Sample && m_events[i].value == now)
                    return true;
            }
            return false;
        });
    }

    // Returned as a copy taken under the lock, since the run's thread may still be adding events.
    std::vector<Event> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

    // Progress events only, as whole percentages.
    std::vector<int> progress() const
    {
        std::vector<int> values;
        for (const Event &e : events()) {
            if (e.kind == Event::Progress)
                values.push_back(int(e.value));
        }
        return values;
    }

    // Flash read offsets, in call order.
    std::vector<unsigned> opaqueReads;

private:
    // Wakes waitUntilSampled, which rechecks the new events.
    void note(Event event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// Writes firmware images into a temporary directory and runs the driver against a simulated chip,
// capturing the log.
class Fic760xDriver : public FicTest
{
protected:
    QString writeImage(const std::vector<uint8_t> &image)
    {
        // Every image is written under the same name, replacing the one before.
        return files.write("fw.img", QByteArray(reinterpret_cast<const char *>(image.data()),
                                                qsizetype(image.size())));
    }

    int run(ObservedControl &control, const std::vector<uint8_t> &image, SimFic760x &sim)
    {
        // Binds the driver to the sim's handles with an empty match path. startUpgrade returns 0
        // on success and -1 on failure in these tests.
        control.initFilePath(writeImage(image), {}, sim.moniker(), sim.filter(), sim.unitNode);
        return control.startUpgrade();
    }

    static void putFlash(SimFic760x &sim, uint32_t address, const std::vector<uint8_t> &bytes)
    {
        // address plus the byte count must stay inside the sim's flash.
        std::copy(bytes.begin(), bytes.end(), sim.flash.begin() + address);
    }

    // An image of the chip's own kind whose descriptor blocks carry "IMG-0"
    // and "IMG-1"; with one block its table names only the first.
    static std::vector<uint8_t> imageWithBlocks(int blocks)
    {
        // Each descriptor block is 0x2000 long, so the appended second one sits at 0x22000 +
        // 0x2000 = 0x24000, the second table entry.
        std::vector<uint8_t> area = makeDescBlock(0x0100, 0x2000, "IMG-0");
        std::vector<uint32_t> entries = {0x22000};
        if (blocks == 2) {
            const std::vector<uint8_t> second = makeDescBlock(0x0102, 0x2000, "IMG-1");
            area.insert(area.end(), second.begin(), second.end());
            entries.push_back(0x24000);
        }
        std::vector<uint8_t> image = makeImage(0x7620, 9, {{0, pattern(0x1000, 1)}, {0x22000, area}});
        const std::vector<uint8_t> table = makePartitionTable(entries);
        // The partition table goes into the image at 0x300.
        std::copy(table.begin(), table.end(), image.begin() + 0x300);
        // Called after the table is copied in, so it works on the finished image.
        Fic_Firmware_CheckSet(image.data(), int(image.size()));
        return image;
    }

    // The serial of the descriptor block the flash holds at `address`,
    // after checking the block.
    static std::wstring flashSerialAt(SimFic760x &sim, uint32_t address)
    {
        // Validated first, so a broken block fails here instead of yielding some serial.
        EXPECT_EQ(fic::Fic_UsbDesc_Validate(sim.flash.data() + address, 0x2000), kOk);
        wchar_t serial[64];
        Fic_UsbDescFlash_GetUsbSnStr(sim.flash.data() + address, serial, 64);
        return serial;
    }

    TempDir files;
    LogCapture log;
};

// Widens byte by byte, which is enough for ASCII text.
std::wstring wide(const char *text)
{
    return std::wstring(text, text + std::strlen(text));
}

TEST(Fic760xSerialRule, IsSnValid)
{
    struct Case
    {
        const char *serial;
        bool valid;
    };
    // The letter may be lower case. A non-digit in the last place or an all-digit serial fails.
    const Case cases[] = {
        {"A010100010000123", false}, // holds the run 0101000100001
        {"A12345678901234", false},  // fourteen digits
        {"1234567890123456", false}, // no letter
        {"a123456789012345", true},
        {kSerialA, true},
        {"A12345678901234X", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial);
        LogCapture log;
        EXPECT_EQ(AbstractFic760xUpgradeControl::isSnValid(QString::fromLatin1(c.serial)), c.valid);
        // Only non-empty invalid serials are logged; the empty one fails without a line.
        const bool logged = !c.valid && *c.serial;
        EXPECT_EQ(log.count(QtCriticalMsg, "isSnValid invalid:"), logged ? 1 : 0);
    }
}

// The camera's serial number goes into the image before it is flashed: its
// own descriptor block's first, else the copy in its flash.
TEST_F(Fic760xDriver, SerialNumberCarryOver)
{
    // device0 and device1 are the serials in the camera's two descriptor blocks. offset is what
    // the driver is given. expect0 and expect1 are the serials flashed. flashReads is how many
    // reads hit kSnOffset.
    struct Case
    {
        const char *name;
        const char *device0; // nullptr: block unreadable
        const char *device1;
        int offset;
        const char *flashSerial;
        int imageBlocks;
        const char *expect0;
        const char *expect1; // nullptr: not checked
        std::size_t flashReads;
        const char *logLine;
        int logCount;
    };
    // In "flash serial", block 0 is unreadable and block 1's "BAD-1" is invalid. With an offset,
    // each block takes the flash copy: two reads at kSnOffset and kSerialC in both. In "device
    // serial wins" both device serials are valid, so flash is never read.
    const Case cases[] = {
        {"device serial wins", kSerialA, kSerialB, int(kSnOffset), kSerialC, 2, kSerialA, kSerialB, 0,
         "fic760x sn from Usb Descriptor:", 2},
        {"invalid serial without offset", "BAD-0", kSerialB, -1, kSerialC, 2, "IMG-0", kSerialB, 0,
         "fic760x sn format invalid: BAD-0", 1},
        {"unreadable block without offset", nullptr, kSerialB, -1, kSerialC, 2, "IMG-0", "IMG-1", 0,
         "Failed to Get Usb Descriptor(0) from device.\n", 2},
        {"flash serial", nullptr, "BAD-1", int(kSnOffset), kSerialC, 2, kSerialC, kSerialC, 2,
         "getRealSnFromFlash offset: 331776 , realSn: C345678901234567", 2},
        {"invalid flash serial", nullptr, kSerialB, int(kSnOffset), "0000000000000000", 2, "IMG-0",
         "IMG-1", 1, "fic760x sn format invalid: 0000000000000000", 1},
        {"image with one block", kSerialA, kSerialB, -1, kSerialC, 1, kSerialA, nullptr, 0,
         "Failed to Get Usb Descriptor(1) from firmware.\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        SimFic760x sim;
        // The chip's flash holds its partition table at 0x110, naming its blocks at 0x22000 and
        // 0x24000.
        putFlash(sim, 0x110, makePartitionTable({0x22000, 0x24000}));
        const char *device[2] = {c.device0, c.device1};
        for (int i = 0; i < 2; ++i) {
            std::vector<uint8_t> block = makeDescBlock(0x0102, 0x2000, device[i] ? device[i] : "X");
            // A flipped bit in byte 1 makes the block unreadable, as the nullptr cases need.
            if (!device[i])
                block[1] ^= 1;
            putFlash(sim, 0x22000 + 0x2000 * i, block);
        }
        // The flash copy of the serial: its sixteen characters at kSnOffset.
        putFlash(sim, kSnOffset, std::vector<uint8_t>(c.flashSerial, c.flashSerial + 16));

        ObservedControl control(c.offset);
        ASSERT_EQ(run(control, imageWithBlocks(c.imageBlocks), sim), 0);
        EXPECT_EQ(flashSerialAt(sim, 0x22000), wide(c.expect0));
        if (c.expect1) {
            EXPECT_EQ(flashSerialAt(sim, 0x24000), wide(c.expect1));
        }
        EXPECT_EQ(control.opaqueReads, std::vector<unsigned>(c.flashReads, kSnOffset));
        // Summed over three levels, since the expected line may be logged at any of them.
        EXPECT_EQ(log.matching(QtDebugMsg, c.logLine).size() + log.matching(QtInfoMsg, c.logLine).size()
                      + log.matching(QtCriticalMsg, c.logLine).size(),
                  qsizetype(c.logCount));
        // Every case still flashes and succeeds, whichever serial was chosen.
        EXPECT_EQ(log.count(QtInfoMsg, "UsbCamera upgrade success. "), 1);
    }
}

// The monitor is made to read the progress at chosen points of both passes.
class Fic760xProgress : public Fic760xDriver
{
protected:
    // Holds the flashing call each time its progress passes the next of
    // `write` (in percent, write pass) or `readBack`; with failAt, the write
    // pass fails once it reaches that percentage.
    void gate(ObservedControl &control, std::vector<int> write, std::vector<int> readBack,
              std::optional<int> failAt = {})
    {
        // The intercept sees every transfer of the run. A progress value below the last one marks
        // the start of the read-back pass and restarts the points. With write {10, 40, 70}, the
        // first transfer at 0.10 or more waits for a sample, then the first at 0.40, and so on.
        chip.intercept = [&control, write, readBack, failAt, last = 0.0f, inReadBack = false,
                          next = std::size_t(0)](const FicKsPropertyNode &request, void *, uint32_t,
                                                 uint32_t *) mutable -> std::optional<int32_t> {
            if (request.id != FIC_SEL_XFER_DATA)
                return std::nullopt;
            // Read through the base class, so the gate's own reads are not recorded.
            const float now = control.Fic760xUpgradeControl::getUpgradeProgress();
            if (now < last) {
                inReadBack = true;
                next = 0;
            }
            last = now;
            // Truncates, so 0.399 gives 39: a point is passed only once the whole percentage
            // reaches it.
            const int percent = int(now * 100);
            // Failure is injected only in the write pass.
            if (failAt && !inReadBack && percent >= *failAt)
                return kSimFailure;
            const std::vector<int> &points = inReadBack ? readBack : write;
            if (next < points.size() && percent >= points[next]) {
                ++next;
                control.waitUntilSampled();
            }
            return std::nullopt;
        };
    }

    // Three areas at 0, 0x22000 and 0x40000, of 0x14000, 0x2000 and 0x3000 bytes.
    const std::vector<uint8_t> image =
        makeImage(0x7620, 0x0203, {{0, pattern(0x14000, 1)}, {0x22000, pattern(0x2000, 2)},
                                   {0x40000, pattern(0x3000, 3)}});
};

TEST_F(Fic760xProgress, WritePassIsShownAndReadBackIsNot)
{
    ObservedControl control;
    // Samples are forced at 10, 40 and 70 percent of the write pass and at 10, 50 and 99 of the
    // read-back.
    gate(control, {10, 40, 70}, {10, 50, 99});
    ASSERT_EQ(run(control, image, chip), 0);

    const std::vector<Event> events = control.events();
    ASSERT_GE(events.size(), 2u);
    // The run ends with 100 emitted and then a successful completion.
    EXPECT_EQ(events.back().kind, Event::Complete);
    EXPECT_EQ(events.back().value, 1.0f);
    EXPECT_EQ(events[events.size() - 2].kind, Event::Progress);
    EXPECT_EQ(events[events.size() - 2].value, 100.0f);

    // Between the fall to the read-back pass and the end: samples only.
    std::size_t drop = 0;
    float previous = 0.0f;
    std::size_t readBackSamples = 0;
    for (std::size_t i = 0; i + 2 < events.size(); ++i) {
        if (events[i].kind != Event::Sample) {
            EXPECT_EQ(drop, 0u) << "progress during the read-back";
            continue;
        }
        if (events[i].value < previous && drop == 0)
            drop = i;
        previous = events[i].value;
        // Counts the samples from the drop on.
        readBackSamples += drop != 0;
    }
    EXPECT_NE(drop, 0u);
    EXPECT_GE(readBackSamples, 2u);

    const std::vector<int> shown = control.progress();
    ASSERT_GE(shown.size(), 4u);
    // Sorted with no equal neighbours, so the shown values rise strictly.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
    // The last value before 100 comes from the write pass, at 70 or above; the read-back never
    // shows.
    EXPECT_GE(shown[shown.size() - 2], 70);
    EXPECT_LT(shown[shown.size() - 2], 100);
    // 100% is logged once, at the end.
    EXPECT_EQ(log.count(QtDebugMsg, "Upgrade progress = 100%"), 1);
}

TEST_F(Fic760xProgress, FailedWritePassStopsTheProgress)
{
    ObservedControl control;
    // Samples at 10 and 30, and a failed transfer once the write pass reaches 40.
    gate(control, {10, 30}, {}, 40);
    EXPECT_EQ(run(control, image, chip), -1);

    const std::vector<int> shown = control.progress();
    ASSERT_GE(shown.size(), 2u);
    // Progress stops at or below the percentage where the write failed.
    EXPECT_LE(shown.back(), 40);
    const std::vector<Event> events = control.events();
    EXPECT_EQ(events.back().kind, Event::Complete);
    EXPECT_EQ(events.back().value, 0.0f);
    EXPECT_EQ(log.count(QtWarningMsg, "UsbCamera upgrade failed"), 1);
    EXPECT_FALSE(control.isUpgradeSucceed());
}

TEST_F(Fic760xDriver, RunFailures)
{
    SysfsTree tree;
    tree.addCamera("1-6", 0x1D6B, 0x7609, "", "Upgrade", {"video0"});
    int opened = 0;
    // Opens only /dev/video0, the tree's one node, and counts each open.
    setFic760xCameraOpener([&](const QString &node, FicMoniker **moniker, FicFilter **filter) {
        if (node != "/dev/video0")
            return -1;
        ++opened;
        *moniker = chip.moniker();
        *filter = chip.filter();
        return 0;
    });
    chip.devicePath = "\\\\?\\USB#VID_1D6B&PID_7609&MI_00#1-6";

    struct Case
    {
        const char *name;
        QString image;
        QString matchPath;
        bool bound;
        QtMsgType type;
        const char *line;
        int count;
    };
    // An image of another chip kind, which the library refuses.
    const QString otherChip = writeImage(makeImage(0x760, 1, {{0, pattern(0x1000, 1)}}));
    const QString good = files.write("good.img", QByteArray(0x1000, 'x'));
    // Only "camera not found" gives no handles, with a match path that no node has, so there the
    // driver looks up cameras itself.
    const Case cases[] = {
        {"no image", QString(), QString(), true, QtWarningMsg, "get firmware to memory failed. ", 1},
        {"missing image", files.filePath("none.img"), QString(), true, QtWarningMsg,
         "get firmware to memory failed. ", 1},
        {"camera not found", good, "/dev/video7", false, QtWarningMsg, "Can't find Fic760x Camera.", 2},
        {"library refuses", otherChip, QString(), true, QtWarningMsg, "UsbCamera upgrade failed", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        chip.transfers.clear();
        {
            // The control lives in its own scope, so its releases are done before the log is
            // counted.
            ObservedControl control;
            control.initFilePath(c.image, c.matchPath, c.bound ? chip.moniker() : nullptr,
                                 c.bound ? chip.filter() : nullptr, chip.unitNode);
            EXPECT_EQ(control.startUpgrade(), -1);
            const std::vector<Event> events = control.events();
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back().kind, Event::Complete);
            EXPECT_EQ(events.back().value, 0.0f);
            // Progress can appear only when the library gets an image. Every case ends with a
            // failed completion.
            EXPECT_TRUE(control.progress().empty() || c.image == otherChip);
        }
        EXPECT_EQ(log.count(c.type, c.line), c.count);
        // The failure line ends with the image path, which is empty for "no image".
        if (QString(c.line).startsWith("get firmware")) {
            EXPECT_EQ(log.matching(c.type, c.line), QStringList{"get firmware to memory failed. " + c.image});
        }
        // No case writes flash.
        EXPECT_TRUE(chip.flashWrites().empty());
    }
    // The camera looked up and not taken was let go at once.
    EXPECT_EQ(opened, 1);
    // Released once, matching the one open.
    EXPECT_EQ(chip.monikerReleases, 1);
    EXPECT_EQ(chip.filterReleases, 1);
    setFic760xCameraOpener({});
}

TEST_F(Fic760xDriver, RealProductIdFromCustomerMemory)
{
    // A flipped bit in byte 0 breaks this copy, so the driver must turn to the second.
    std::vector<uint8_t> broken = makeCustomerMemory(1, "328F00C0");
    broken[0] ^= 1;
    struct Case
    {
        const char *name;
        std::vector<uint8_t> first;
        std::vector<uint8_t> second;
        int pid;
        const char *line; // a critical line expected once
    };
    // The text after the four-character mark is read as hex. "328F00C0" logs "00c0" and gives 192
    // (0xC0); "328f0111" gives 0x111. The mark matches in either case.
    const Case cases[] = {
        {"sign with id", makeCustomerMemory(1, "328F00C0"), {}, 192, "fic760x device typeStr: 00c0"},
        {"sign without a number", makeCustomerMemory(1, "328fzz"), {}, -1, "unknow fic760x device type!"},
        {"sign without the mark", makeCustomerMemory(1, "ABCD"), {}, -1, nullptr},
        {"other format", makeCustomerMemory(2, "328F00C0"), {}, -1, nullptr},
        {"second copy", broken, makeCustomerMemory(1, "328f0111"), 0x111, "fic760x device typeStr: 0111"},
        {"neither copy", broken, {}, -1, "get memory error!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Flash is erased to 0xFF in each case, so only the copies written here exist.
        chip.flash.assign(chip.flash.size(), 0xFF);
        // First copy at 0x55000, second at 0x75000.
        if (!c.first.empty())
            putFlash(chip, 0x55000, c.first);
        if (!c.second.empty())
            putFlash(chip, 0x75000, c.second);
        const DShow_UsbCamera_Device_t device{chip.moniker(), chip.filter(), chip.unitNode, {}};
        EXPECT_EQ(AbstractFic760xUpgradeControl::getRealPidFromFlash(&device), c.pid);
        const QStringList critical = log.matching(QtCriticalMsg, "");
        if (c.line) {
            EXPECT_EQ(log.count(QtCriticalMsg, c.line), 1) << critical.join('|').toStdString();
        }
        // "unknow" appears only in the case that expects it.
        EXPECT_EQ(log.count(QtCriticalMsg, "unknow"), QString(c.line ? c.line : "").startsWith("unknow") ? 1 : 0);
    }
    LogCapture nullLog;
    // A null device gives -1 with the memory error.
    EXPECT_EQ(AbstractFic760xUpgradeControl::getRealPidFromFlash(nullptr), -1);
    EXPECT_EQ(nullLog.count(QtCriticalMsg, "get memory error!"), 1);
}

// Capture nodes of a sysfs tree, each opened to a simulated chip.
class Fic760xEnumeration : public FicTest
{
protected:
    // Five capture nodes on four devices. 1-6 has a capture node and a metadata node, 1-7 a second
    // camera whose path is in lower case, 1-8 a path that is not USB, and 1-9 a chip that refuses
    // the handshake.
    void SetUp() override
    {
        FicTest::SetUp();
        tree.addCamera("1-6", 0x1D6B, 0x7609, "", "Upgrade", {"video0", "video1"});
        QFile index(QString::fromStdString(tree.root() + "/class/video4linux/video1/index"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("1\n"); // the camera's metadata node
        index.close();
        tree.addCamera("1-7", 0x1D6B, 0x7609, "", "Upgrade", {"video2"});
        tree.addCamera("1-8", 0x1D6B, 0x7609, "", "Not USB", {"video3"});
        tree.addCamera("1-9", 0x1D6B, 0x7609, "", "Other chip", {"video4"});
        first.devicePath = "\\\\?\\USB#VID_1D6B&PID_7609&MI_00#1-6";
        first.firmwareVersion = 0x0101;
        second.devicePath = "\\\\?\\usb#vid_1d6b&pid_7609&mi_00#1-7";
        second.firmwareVersion = 0x0202;
        notUsb.devicePath = "PCI#VEN_8086&DEV_1234#1-8";
        refused.devicePath = "\\\\?\\USB#VID_1D6B&PID_7609&MI_00#1-9";
        refused.handshakeAnswer = 0x00;
        sims = {{"/dev/video0", &first}, {"/dev/video1", &metadata}, {"/dev/video2", &second},
                {"/dev/video3", &notUsb}, {"/dev/video4", &refused}};
        // Each node opens its sim; opens are counted per sim for the release check.
        setFic760xCameraOpener([this](const QString &node, FicMoniker **moniker, FicFilter **filter) {
            const auto sim = sims.find(node.toStdString());
            if (sim == sims.end())
                return -1;
            ++opens[sim->second];
            *moniker = sim->second->moniker();
            *filter = sim->second->filter();
            return 0;
        });
    }

    void TearDown() override
    {
        setFic760xCameraOpener({});
        FicTest::TearDown();
    }

    // Every handle opened has been released once, and no more.
    void expectAllReleased()
    {
        // Each sim must be released as many times as it was opened.
        for (const auto &[node, sim] : sims) {
            EXPECT_EQ(sim->monikerReleases, opens[sim]) << node;
            EXPECT_EQ(sim->filterReleases, opens[sim]) << node;
        }
    }

    SysfsTree tree;
    SimFic760x first, metadata, second, notUsb, refused;
    std::map<std::string, SimFic760x *> sims;
    std::map<SimFic760x *, int> opens;
};

TEST_F(Fic760xEnumeration, CaptureDevicesByUpperCasedPath)
{
    {
        // Keys are the upper-cased device paths, so 1-7's lower-case path appears upper-cased;
        // only 1-6 and 1-7 remain.
        const QMap<QString, DShow_UsbCamera_Device_t> devices = enumUsbVideoCaptureDevices();
        EXPECT_EQ(devices.keys(), (QStringList{"\\\\?\\USB#VID_1D6B&PID_7609&MI_00#1-6",
                                               "\\\\?\\USB#VID_1D6B&PID_7609&MI_00#1-7"}));
        SimFic760x *expected[] = {&first, &second};
        int i = 0;
        for (auto it = devices.begin(); it != devices.end(); ++it, ++i) {
            std::uint16_t vid = 0;
            std::uint16_t pid = 0;
            EXPECT_EQ(parseVidPidFromPath(it.key().toStdWString(), vid, pid), 0);
            EXPECT_EQ(vid, 0x1D6B);
            EXPECT_EQ(pid, 0x7609);
            EXPECT_EQ(it->filter, expected[i]->filter());
            EXPECT_EQ(it->moniker, expected[i]->moniker());
            EXPECT_EQ(it->nodeId, expected[i]->unitNode);
        }
        // The metadata node is never opened; refused devices are let go at once.
        EXPECT_EQ(opens[&metadata], 0);
        EXPECT_EQ(notUsb.filterReleases, 1);
        EXPECT_EQ(refused.monikerReleases, 1);
        EXPECT_EQ(refused.filterReleases, 1);
        // The record holds first's handles. The copy shares them, and expectAllReleased after the
        // scope shows they are released once per open.
        EXPECT_EQ(first.filterReleases, 0) << "held by the record";
        const QMap<QString, DShow_UsbCamera_Device_t> copy = devices;
    }
    expectAllReleased();
}

TEST_F(Fic760xEnumeration, MatchPathRules)
{
    struct Case
    {
        const char *name;
        QString matchPath;
        int max;
        std::vector<SimFic760x *> found;
    };
    // Matching ignores case and accepts the node itself or part of the device path. Devices left
    // out never match, and max caps the count.
    const Case cases[] = {
        {"empty binds the first", "", 1, {&first}},
        {"empty matches all", "", 5, {&first, &second}},
        {"the node itself", "/dev/video2", 5, {&second}},
        {"part of the device path", "mi_00#1-7", 5, {&second}},
        {"device path in another case", "\\\\?\\usb#VID_1D6B&pid_7609&MI_00#1-6", 5, {&first}},
        {"not after the USB mark", "PCI#VEN", 5, {}},
        {"node of a device left out", "/dev/video3", 5, {}},
        {"nothing", "1-5", 5, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Room for five records; max never exceeds that.
        std::vector<DShow_UsbCamera_Device_t> out(5);
        const int count = Fic760xUpgradeControl::getFic760xDevice(out.data(), c.max, c.matchPath);
        ASSERT_EQ(count, int(c.found.size()));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(out[i].filter, c.found[i]->filter());
            EXPECT_EQ(out[i].nodeId, c.found[i]->unitNode);
        }
        // The records are destroyed before the check, so every handle they held must be released
        // by then.
        out.clear();
        expectAllReleased();
    }
}

TEST_F(Fic760xEnumeration, DriverReleasesOnlyTheCameraItFound)
{
    {
        // The driver finds /dev/video2 itself, so it owns those handles and releases them when
        // destroyed.
        Fic760xUpgradeControl control;
        control.initFilePath("fw.img", "/dev/video2", nullptr, nullptr, 0);
        ASSERT_EQ(control.prepareFic760xDevice(), 0);
        unsigned version = 0;
        ASSERT_EQ(control.getDeviceVersion(&version), 0);
        EXPECT_EQ(version, second.firmwareVersion);
        EXPECT_EQ(second.filterReleases, 0);
    }
    expectAllReleased();
    EXPECT_EQ(second.filterReleases, 1);

    // Handles given by the caller are not released by the driver.
    const int released = first.filterReleases;
    {
        Fic760xUpgradeControl control;
        control.initFilePath("fw.img", "", first.moniker(), first.filter(), first.unitNode);
        ASSERT_EQ(control.prepareFic760xDevice(), 0);
    }
    EXPECT_EQ(first.filterReleases, released) << "the caller's handles stay the caller's";
}

TEST(Fic760xNoVideoClass, NothingToList)
{
    SysfsTree tree;
    // Without the video4linux class directory there is no node to list.
    QDir(QString::fromStdString(tree.root() + "/class/video4linux")).removeRecursively();
    DShow_UsbCamera_Device_t device;
    // Returns -1, not 0, when the class cannot be read.
    EXPECT_EQ(Fic760xUpgradeControl::getFic760xDevice(&device, 1, {}), -1);
    EXPECT_TRUE(enumUsbVideoCaptureDevices().isEmpty());
}

} // namespace
