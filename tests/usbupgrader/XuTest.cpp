// Extension-unit access and chip identification against the simulated chip.
#include "FicFixtures.h"

#include "fic_internal.h"

#include <cstring>

using namespace tavro::test;

namespace {

// The unsigned constant converted to int32_t keeps its high bit, so the status is negative; the
// simulator returns it from the topology and property-channel queries, and the tests expect it
// passed back to the caller unchanged.
constexpr int32_t kNoInterface = int32_t(0x80004002u);
// A node type that differs from FIC_KSNODETYPE_DEV_SPECIFIC; it fills topologies with nodes that
// the device check must pass over.
const FicGuid kOtherNodeType = {
    0xDFF229E5u, 0xF70Fu, 0x11D0u, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Tests use the fixture's chip simulator, or build a local SimFic760x when a case needs its own
// settings and request counters.
class UsbUpgraderXu : public FicTest
{
};

// The node index is a zero-based position in nodeTypes. Node 0 is a vendor node but refuses, node
// 1 is not a vendor node, and node 2 answers, so the check reports 2.
TEST_F(UsbUpgraderXu, DeviceCheckChoosesTheNodeThatAnswers)
{
    // A vendor node of another unit comes first and refuses the request.
    chip.nodeTypes = {FIC_KSNODETYPE_DEV_SPECIFIC, kOtherNodeType, FIC_KSNODETYPE_DEV_SPECIFIC};
    // Only the node at this index answers the handshake.
    chip.unitNode = 2;
    int node = -1;
    EXPECT_EQ(FIC760x_Device_Check(chip.moniker(), chip.filter(), &node), kOk);
    EXPECT_EQ(node, 2);
    // The full handshake: two reads and two writes on selector 2.
    EXPECT_EQ(chip.count(FIC_SEL_HANDSHAKE, false), 2u);
    EXPECT_EQ(chip.count(FIC_SEL_HANDSHAKE, true), 2u);
    // The chip is not in boot-ROM mode, so the check loads no RAM loader and makes no transfer.
    EXPECT_TRUE(chip.transfers.empty());
}

TEST_F(UsbUpgraderXu, DeviceCheckWithoutAnsweringVendorNodeFails)
{
    struct Case
    {
        const char *name;
        std::vector<FicGuid> nodes;
        // Status the simulator returns when asked for the topology node count; in the "no
        // topology" row it is the check's own result.
        int32_t nodeCountResult;
        uint8_t handshakeAnswer;
        int32_t expected;
    };
    // In the "wrong handshake answer" row, a vendor node answers, but with 0x00 instead of
    // FIC_ANSWER_EXPECTED, so the check still fails.
    const Case cases[] = {
        {"no vendor node", {kOtherNodeType, kOtherNodeType}, 0, FIC_ANSWER_EXPECTED, kFail},
        {"no nodes", {}, 0, FIC_ANSWER_EXPECTED, kFail},
        {"wrong handshake answer", {kOtherNodeType, FIC_KSNODETYPE_DEV_SPECIFIC}, 0, 0x00, kFail},
        {"no topology", {kOtherNodeType}, kNoInterface, FIC_ANSWER_EXPECTED, kNoInterface},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh simulator, so settings and request counts never carry over to the
        // next case.
        SimFic760x sim;
        sim.nodeTypes = c.nodes;
        sim.nodeCountResult = c.nodeCountResult;
        sim.handshakeAnswer = c.handshakeAnswer;
        int node = -1;
        EXPECT_EQ(FIC760x_Device_Check(sim.moniker(), sim.filter(), &node), c.expected);
        // On every failure here the output node stays untouched.
        EXPECT_EQ(node, -1);
    }
    // Each null argument is refused with kPointer before the chip is touched.
    int node = 0;
    EXPECT_EQ(FIC760x_Device_Check(nullptr, chip.filter(), &node), kPointer);
    EXPECT_EQ(FIC760x_Device_Check(chip.moniker(), nullptr, &node), kPointer);
    EXPECT_EQ(FIC760x_Device_Check(chip.moniker(), chip.filter(), nullptr), kPointer);
}

TEST_F(UsbUpgraderXu, OpeningSequenceHandshake)
{
    // An already open chip needs only the first handshake read, with no writes; the full handshake
    // takes two reads and two writes.
    chip.alreadyOpen = true;
    EXPECT_EQ(fic::Fic_Xu_Open(chip.filter(), 1), kOk);
    EXPECT_EQ(chip.count(FIC_SEL_HANDSHAKE, false), 1u);
    EXPECT_EQ(chip.count(FIC_SEL_HANDSHAKE, true), 0u);

    // A wrong answer ends the handshake before the closing byte.
    SimFic760x wrong;
    wrong.handshakeAnswer = 0x11;
    EXPECT_EQ(fic::Fic_Xu_Open(wrong.filter(), 1), kFail);
    ASSERT_FALSE(wrong.requests.empty());
    // The last request is the handshake read that got the wrong answer, so the closing write is
    // never sent.
    EXPECT_EQ(wrong.requests.back().selector, FIC_SEL_HANDSHAKE);
    EXPECT_FALSE(wrong.requests.back().set);
}

TEST_F(UsbUpgraderXu, RequestsAndLengthQuery)
{
    uint32_t length = 0;
    // The default simulated mailbox reports a length of 64 bytes.
    EXPECT_EQ(fic::Fic_Xu_QueryLength(chip.filter(), 1, FIC_SEL_MAILBOX, &length), kOk);
    EXPECT_EQ(length, 64u);

    struct Case
    {
        const char *name;
        // When set, the callback answers property requests in place of the simulator, with the
        // status it returns.
        std::function<std::optional<int32_t>(const FicKsPropertyNode &, void *, uint32_t,
                                             uint32_t *)>
            intercept;
        int32_t queryKsControl;
        int32_t lengthResult;
        int32_t setResult;
    };
    // A success status on the length query is still expected to give kFail. A negative status
    // becomes kFail. A positive status such as 1 is passed back as is, not mapped to kOk.
    const Case cases[] = {
        {"length query answered with success",
         [](const FicKsPropertyNode &, void *, uint32_t, uint32_t *r) {
             *r = 64;
             return std::optional<int32_t>(0);
         },
         0, kFail, kOk},
        {"failing request",
         [](const FicKsPropertyNode &, void *, uint32_t, uint32_t *) {
             return std::optional<int32_t>(int32_t(0x8007001Fu));
         },
         0, kFail, kFail},
        {"positive status passes", [](const FicKsPropertyNode &, void *, uint32_t,
                                      uint32_t *) { return std::optional<int32_t>(1); },
         0, kFail, 1},
        {"no property channel", nullptr, kNoInterface, kNoInterface, kNoInterface},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimFic760x sim;
        sim.intercept = c.intercept;
        sim.queryKsControlResult = c.queryKsControl;
        uint32_t l = 0;
        EXPECT_EQ(fic::Fic_Xu_QueryLength(sim.filter(), 1, FIC_SEL_MAILBOX, &l), c.lengthResult);
        // A one-byte write of the open code to the command selector exercises the set path.
        const uint8_t open = FIC_CODE_OPEN;
        EXPECT_EQ(fic::Fic_Xu_Set(sim.filter(), 1, FIC_SEL_COMMAND, &open, 1), c.setResult);
    }
}

TEST_F(UsbUpgraderXu, ChipIdentification)
{
    struct Case
    {
        uint16_t mode;
        uint16_t chipId;
        uint16_t mailboxChipId;
        std::string path;
        int32_t result;
        uint32_t chipCode;
    };
    // With this prefix the path is longer than 260 characters.
    const std::string longPrefix(260, 'x');
    // The first two rows identify from the chip-ID register: 0x7620 gives 0x762 and 0x1DB9 gives
    // 0x760. Rows with mode 0x0001 take vid/pid from the device path, whatever the letter case.
    // With an unknown pair, register 0x1760 gives 0x176. A missing pid gives -14; a missing vid, a
    // non-hex digit or an over-long path gives -13.
    const Case cases[] = {
        {0x0200, 0x7620, 0, "", kOk, 0x762},
        {0x0200, 0x1DB9, 0, "", kOk, 0x760},
        // Firmware answering both registers alike is asked through its mailbox.
        {0x0300, 0x0300, 64, "", kOk, 0x761},
        {0x0300, 0x0300, 0x7630, "", kOk, 0x763},
        {0x0001, 0x0000, 0, "\\\\?\\usb#vid_1d6b&pid_7629&mi_00#1-2", kOk, 0x762},
        {0x0001, 0x0000, 0, "\\\\?\\USB#VID_EBA4&PID_7588#x", kOk, 0x761},
        {0x0001, 0x1760, 0, "\\\\?\\usb#vid_1234&pid_5678", kOk, 0x176},
        {0x0001, 0x1760, 0, "\\\\?\\usb#vid_1d6b&mi_00", -14, 0},
        {0x0001, 0x1760, 0, "\\\\?\\usb#pid_7629", -13, 0},
        {0x0001, 0x1760, 0, "\\\\?\\usb#vid_1d6g&pid_7629", -13, 0},
        {0x0001, 0x1760, 0, longPrefix + "vid_1d6b&pid_7629", -13, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " mode " + std::to_string(c.mode));
        SimFic760x sim;
        sim.mode = c.mode;
        sim.chipIdRegister = c.chipId;
        sim.mailboxChipId = c.mailboxChipId;
        sim.devicePath = c.path;
        // Seeded with a value that no row expects, so an unwritten code would show; it is checked
        // only on kOk.
        uint32_t code = 0xFFFF;
        EXPECT_EQ(fic::Fic_Chip_Identify(sim.moniker(), sim.filter(), 1, &code), c.result);
        if (c.result == kOk) {
            EXPECT_EQ(code, c.chipCode);
        }
    }
}

TEST_F(UsbUpgraderXu, DeviceCheckRefusesUnknownChip)
{
    // Unlike the earlier failures, the node index is already written (1) when the unknown chip
    // makes the check return kUnexpected.
    chip.chipIdRegister = 0x1230;
    int node = -1;
    EXPECT_EQ(FIC760x_Device_Check(chip.moniker(), chip.filter(), &node), kUnexpected);
    EXPECT_EQ(node, 1);
}

TEST_F(UsbUpgraderXu, VersionAndPlatformFromMailbox)
{
    unsigned int version = 0;
    char platform[64];
    // Filling with 'x' makes a missing terminator visible to EXPECT_STREQ.
    std::memset(platform, 'x', sizeof platform);
    EXPECT_EQ(FIC760x_Device_Version_Get(chip.filter(), 1, &version), kOk);
    EXPECT_EQ(version, 0x01020304u);
    EXPECT_EQ(FIC760x_Device_PlatformStr_Get(chip.filter(), 1, platform), kOk);
    EXPECT_STREQ(platform, "FIC7620 UVC");
    EXPECT_EQ(FIC760x_UpgradeDll_Version_Get(), 322);
}

TEST_F(UsbUpgraderXu, FirmwareWithoutMailboxGivesEmptyAnswers)
{
    // In this mode the chip has no mailbox. Version and platform both succeed but come back as
    // zero and as all 64 bytes zero, and no mailbox write is sent.
    chip.mode = 0x00FF;
    unsigned int version = 7;
    char platform[64];
    std::memset(platform, 'x', sizeof platform);
    EXPECT_EQ(FIC760x_Device_Version_Get(chip.filter(), 1, &version), kOk);
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(FIC760x_Device_PlatformStr_Get(chip.filter(), 1, platform), kOk);
    for (char c : platform)
        EXPECT_EQ(c, '\0');
    EXPECT_EQ(chip.count(FIC_SEL_MAILBOX, true), 0u);
}

TEST_F(UsbUpgraderXu, LongPlatformStringIsCut)
{
    struct Case
    {
        uint32_t mailboxLength;
        size_t textLength;
        size_t expected;
    };
    // A 70-byte text keeps 63 bytes; a text filling the whole answer loses
    // its last byte to the forced terminator.
    const Case cases[] = {{80, 70, 63}, {64, 64, 63}, {32, 40, 31}, {8, 3, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mailboxLength);
        SimFic760x sim;
        sim.mailboxLength = c.mailboxLength;
        sim.platform = std::string(c.textLength, 'P');
        char platform[64];
        EXPECT_EQ(FIC760x_Device_PlatformStr_Get(sim.filter(), 1, platform), kOk);
        EXPECT_EQ(std::strlen(platform), c.expected);
        // The last byte of the 64-byte buffer is zero in every case.
        EXPECT_EQ(platform[63], '\0');
    }
}

TEST_F(UsbUpgraderXu, MailboxShorterThanItsAnswerFails)
{
    // A 2-byte mailbox is too short for the version answer, so the call fails instead of returning
    // a partial value.
    chip.mailboxLength = 2;
    unsigned int version = 0;
    EXPECT_EQ(FIC760x_Device_Version_Get(chip.filter(), 1, &version), kFail);
}

TEST_F(UsbUpgraderXu, BootRomDeviceCheckLoadsTheRamLoader)
{
    chip.mode = FIC_MODE_BOOT_ROM;
    // Vendor 1d6b with product 7609 maps to chip 0x760, whose loader file exists in the fixture.
    chip.devicePath = "\\\\?\\usb#vid_1d6b&pid_7609&mi_00#5&2";
    int node = -1;
    EXPECT_EQ(FIC760x_Device_Check(chip.moniker(), chip.filter(), &node), kOk);
    EXPECT_EQ(node, 1);
    ASSERT_EQ(chip.transfers.size(), 1u);
    EXPECT_EQ(chip.transfers[0].command, FIC_PART_RAM_LOADER);
    EXPECT_EQ(chip.transfers[0].length, 10240u);
    EXPECT_TRUE(chip.loaderRunning);
    const std::vector<uint8_t> loader = loaderBytes(0x760);
    EXPECT_TRUE(std::equal(loader.begin(), loader.end(), chip.ram.begin()));
    // The loader bytes lead the RAM, and bytes 9251 through 10239 must be zero, filling the
    // 10240-byte transfer.
    EXPECT_TRUE(std::all_of(chip.ram.begin() + 9251, chip.ram.begin() + 10240,
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(chip.restarts, 0);
    // The test expects fic::step() to read 500 after the load.
    EXPECT_EQ(fic::step(), 500);
}

TEST_F(UsbUpgraderXu, BootRomWithoutLoaderFailsBeforeAnyTransfer)
{
    struct Case
    {
        const char *path;
        bool loaderFiles;
    };
    const Case cases[] = {
        {"\\\\?\\usb#vid_eba4&pid_7588", true},  // chip 0x761 has no loader
        {"\\\\?\\usb#vid_1d6b&pid_1001", true},  // nor has 0x763
        {"\\\\?\\usb#vid_1d6b&pid_7609", false}, // 0x760 without its file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Removing the loaders affects every later case, so the case that needs them gone is
        // placed last.
        if (!c.loaderFiles)
            removeLoaders();
        SimFic760x sim;
        sim.mode = FIC_MODE_BOOT_ROM;
        sim.devicePath = c.path;
        int node = -1;
        EXPECT_EQ(FIC760x_Device_Check(sim.moniker(), sim.filter(), &node), kFail);
        // No transfer-start write is sent, so the failure comes before any data is moved.
        EXPECT_EQ(sim.count(FIC_SEL_XFER_START, true), 0u);
    }
}

TEST_F(UsbUpgraderXu, MemoryReleaseFreesAndClears)
{
    void *block = std::malloc(16);
    // The block is freed and the caller's pointer is set to null, so a second release of the same
    // variable is a harmless kOk; only a null address is refused.
    EXPECT_EQ(Fic_Memory_Release(&block), kOk);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(Fic_Memory_Release(&block), kOk);
    EXPECT_EQ(Fic_Memory_Release(nullptr), kPointer);
}

} // namespace
