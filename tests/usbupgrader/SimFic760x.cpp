/*
 * Simulates the camera's extension unit for tests. The library's filter and moniker calls land in
 * the function tables here, which recover the SimFic760x from the handle. Property requests go
 * through ksProperty into handle. ksProperty applies the driver-level checks on property set,
 * node, flags and buffer length. handle then runs the chip protocol: a handshake state machine, a
 * register window, a mailbox, and transfers into the flash or RAM vectors. Each request that
 * reaches handle is logged with its bytes, the upgrade step and the watched progress, and
 * transfers, restarts and releases are counted so tests can inspect what the library did.
 */
#include "SimFic760x.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tavro::test {

namespace {

// Status codes of the simulated driver: kMoreData answers a size probe, and the others mark a
// wrong property set, an unknown node or selector, or a bad argument.
constexpr int32_t kMoreData = int32_t(0x800700EAu);
constexpr int32_t kSetNotFound = int32_t(0x80070492u);
constexpr int32_t kNotFound = int32_t(0x80070490u);
constexpr int32_t kInvalidArg = int32_t(0x80070057u);
// Flash starts all 0xFF and RAM all zero (see the constructor); transferData refuses any block
// that would reach past these sizes.
constexpr uint32_t kFlashSize = 0x200000;
constexpr uint32_t kRamSize = 0x8000;

// Type reported for node 0; node 1, the unit, carries the device-specific type.
const FicGuid kProcessingUnitType = {
    0xDFF229E5u, 0xF70Fu, 0x11D0u, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Compares the whole struct byte for byte, so every field and any padding must match.
bool sameGuid(const FicGuid &a, const FicGuid &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Works because filter() hands out the address of base, the first member of the handle, so the
// FicFilter pointer is also the handle's address; the moniker overload relies on the same layout.
SimFic760x *simOf(FicFilter *self)
{
    return reinterpret_cast<SimFic760x::FilterHandle *>(self)->sim;
}

SimFic760x *simOf(FicMoniker *self)
{
    return reinterpret_cast<SimFic760x::MonikerHandle *>(self)->sim;
}

// Returns whatever a test stored in queryKsControlResult, so a test can make the control query
// fail; the release below has nothing to undo.
int32_t queryKsControl(FicFilter *self)
{
    return simOf(self)->queryKsControlResult;
}

void releaseKsControl(FicFilter *)
{
}

// What the camera's driver does with a property request.
int32_t ksProperty(FicFilter *self, const FicKsPropertyNode *request, void *data,
                   uint32_t length, uint32_t *returned)
{
    SimFic760x *sim = simOf(self);
    *returned = 0;
    // An intercept that returns a value answers instead of everything below, so a test can fake
    // driver errors; an empty optional falls through to the normal checks.
    if (sim->intercept) {
        if (const auto answer = sim->intercept(*request, data, length, returned))
            return *answer;
    }
    // Checks run in a fixed order: property set, node, flags, selector, then buffer; the first
    // mismatch decides the status.
    if (!sameGuid(request->set, FIC_XU_PROPERTY_SET))
        return kSetNotFound;
    if (request->node_id != sim->unitNode)
        return kNotFound;
    // Flags must equal GET or SET combined with TOPOLOGY exactly; any other combination is
    // rejected.
    const bool get = request->flags == (FIC_KSPROPERTY_TYPE_GET | FIC_KSPROPERTY_TYPE_TOPOLOGY);
    const bool set = request->flags == (FIC_KSPROPERTY_TYPE_SET | FIC_KSPROPERTY_TYPE_TOPOLOGY);
    if (!get && !set)
        return kInvalidArg;
    // Zero marks an unknown selector.
    const uint32_t controlLength = sim->selectorLength(request->id);
    if (controlLength == 0)
        return kNotFound;
    // A get without a buffer is a size probe: the needed length goes out through returned with
    // kMoreData, for example 2 for the register selector.
    if (get && (!data || length == 0)) {
        *returned = controlLength;
        return kMoreData;
    }
    // Apart from the probe, the buffer must match the control length exactly, so a request with no
    // data, or with a short or long buffer, never reaches the chip.
    if (!data || length != controlLength)
        return kInvalidArg;
    const int32_t result = sim->handle(request->id, set, static_cast<uint8_t *>(data), length);
    // Only a successful get reports bytes returned; sets leave returned at 0.
    if (result == 0 && get)
        *returned = length;
    return result;
}

int32_t nodeCount(FicFilter *self, uint32_t *count)
{
    // Fills the count from nodeTypes but returns the configured status, so a test can fail the
    // call while the count is still written.
    SimFic760x *sim = simOf(self);
    *count = uint32_t(sim->nodeTypes.size());
    return sim->nodeCountResult;
}

int32_t nodeType(FicFilter *self, uint32_t node, FicGuid *type)
{
    SimFic760x *sim = simOf(self);
    // Indexes past nodeTypes are refused before type is written.
    if (node >= sim->nodeTypes.size())
        return kInvalidArg;
    *type = sim->nodeTypes[node];
    return 0;
}

void releaseFilter(FicFilter *self)
{
    // Releases only count, so tests can check how many times each handle was released.
    ++simOf(self)->filterReleases;
}

// The initializers follow the table's field order; the moniker table below does the same.
const FicFilterVtbl kFilterVtbl = {queryKsControl, releaseKsControl, ksProperty,
                                     nodeCount,      nodeType,         releaseFilter};

int32_t devicePath(FicMoniker *self, char *path, size_t capacity)
{
    SimFic760x *sim = simOf(self);
    // A configured failure returns before the buffer is touched.
    if (sim->devicePathResult != 0)
        return sim->devicePathResult;
    // Copies at most capacity - 1 bytes and always writes the terminator, so a long path is cut
    // short.
    std::strncpy(path, sim->devicePath.c_str(), capacity - 1);
    path[capacity - 1] = '\0';
    return 0;
}

void releaseMoniker(FicMoniker *self)
{
    ++simOf(self)->monikerReleases;
}

const FicMonikerVtbl kMonikerVtbl = {devicePath, releaseMoniker};

// Big-endian read for the address and length of a transfer command, for example 00 01 00 00 gives
// 0x10000.
uint32_t be32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

// The handles store this, so the object cannot be copied; node 1 of nodeTypes, the device-specific
// one, is the node that unitNode defaults to.
SimFic760x::SimFic760x()
    : flash(kFlashSize, 0xFF)
    , ram(kRamSize, 0)
    , nodeTypes{kProcessingUnitType, FIC_KSNODETYPE_DEV_SPECIFIC}
    , m_filter{{&kFilterVtbl}, this}
    , m_moniker{{&kMonikerVtbl}, this}
{
}

// ksProperty requires these lengths exactly; data blocks and mailbox answers follow the
// configurable blockLength and mailboxLength.
uint32_t SimFic760x::selectorLength(uint32_t selector) const
{
    switch (selector) {
    case FIC_SEL_COMMAND:
    case FIC_SEL_HANDSHAKE:
    case FIC_SEL_XFER_START:
    case FIC_SEL_XFER_END:
        return 1;
    case FIC_SEL_REGISTER:
        return 2;
    case FIC_SEL_XFER_COMMAND:
        return FIC_XFER_COMMAND_SIZE;
    case FIC_SEL_XFER_DATA:
        return blockLength;
    case FIC_SEL_MAILBOX:
        return mailboxLength;
    default:
        return 0;
    }
}

int32_t SimFic760x::handle(uint32_t selector, bool set, uint8_t *data, uint32_t length)
{
    // Both values are read through atomic_ref as relaxed loads; progress is 0 when no value is
    // watched.
    const int32_t step = std::atomic_ref<int32_t>(enUpgradeStep).load(std::memory_order_relaxed);
    const float progress = watchedProgress
        ? std::atomic_ref<float>(*watchedProgress).load(std::memory_order_relaxed)
        : 0.0f;
    // Logged before any check, so failed requests are recorded too; the reference stays valid
    // because nothing else is appended to requests before it is used at the end.
    Request &logged = requests.emplace_back(Request{selector, set, {}, step, progress});
    int32_t result = 0;

    switch (selector) {
    case FIC_SEL_COMMAND:
        if (!set)
            return kSimFailure;
        // Open starts the handshake. Restart models a chip reset: the loader stops, the mode takes
        // modeAfterRestart, and the handshake must be run again.
        if (data[0] == FIC_CODE_OPEN) {
            m_handshake = Handshake::Opened;
        } else if (data[0] == FIC_CODE_RESTART) {
            ++restarts;
            loaderRunning = false;
            mode = modeAfterRestart;
            m_handshake = Handshake::Closed;
        } else {
            result = kSimFailure;
        }
        break;
    case FIC_SEL_HANDSHAKE:
        // After open, a read answers ALREADY_OPEN and goes straight to Ready when alreadyOpen is
        // set; otherwise it answers 0. Then come a FIRST write, a read returning handshakeAnswer,
        // and a CLOSE write. Only the expected answer ends in Ready. A step out of order fails and
        // leaves the state unchanged.
        if (!set && m_handshake == Handshake::Opened) {
            data[0] = alreadyOpen ? FIC_ANSWER_ALREADY_OPEN : 0x00;
            m_handshake = alreadyOpen ? Handshake::Ready : Handshake::AwaitFirst;
        } else if (set && m_handshake == Handshake::AwaitFirst && data[0] == FIC_HANDSHAKE_FIRST) {
            m_handshake = Handshake::AwaitSecondRead;
        } else if (!set && m_handshake == Handshake::AwaitSecondRead) {
            data[0] = handshakeAnswer;
            m_handshake = Handshake::AwaitClose;
        } else if (set && m_handshake == Handshake::AwaitClose && data[0] == FIC_HANDSHAKE_CLOSE) {
            m_handshake = handshakeAnswer == FIC_ANSWER_EXPECTED ? Handshake::Ready
                                                                 : Handshake::Closed;
        } else {
            result = kSimFailure;
        }
        break;
    case FIC_SEL_REGISTER:
        if (set) {
            // The index arrives little-endian. A later read returns the mode or the chip ID
            // register in the same byte order; any other index fails and answers zero.
            m_registerIndex = uint16_t(data[0] | (data[1] << 8));
        } else {
            uint16_t value = 0;
            if (m_registerIndex == FIC_REG_MODE)
                value = mode;
            else if (m_registerIndex == FIC_REG_CHIP_ID)
                value = chipIdRegister;
            else
                result = kSimFailure;
            data[0] = uint8_t(value);
            data[1] = uint8_t(value >> 8);
        }
        break;
    case FIC_SEL_MAILBOX:
        if (set) {
            m_mailbox.assign(data, data + length);
        } else {
            // A read answers the code stored by the last mailbox write, taken little-endian from
            // its first two bytes, and needs the mode at FIC_MODE_MAILBOX or above.
            if (m_mailbox.size() < 2 || mode < FIC_MODE_MAILBOX) {
                result = kSimFailure;
                break;
            }
            const uint16_t code = uint16_t(m_mailbox[0] | (m_mailbox[1] << 8));
            // Cleared first, so bytes past each answer read as zero.
            std::memset(data, 0, length);
            if (code == FIC_MAILBOX_FW_VERSION) {
                // Little-endian: 0x01020304 goes out as 04 03 02 01.
                for (int i = 0; i < 4; ++i)
                    data[i] = uint8_t(firmwareVersion >> (8 * i));
            } else if (code == FIC_MAILBOX_PLATFORM) {
                // Unterminated when the text fills the answer.
                std::memcpy(data, platform.data(), std::min<size_t>(platform.size(), length));
            } else if (code == FIC_MAILBOX_CHIP_ID) {
                data[0] = uint8_t(mailboxChipId);
                data[1] = uint8_t(mailboxChipId >> 8);
            } else {
                result = kSimFailure;
            }
        }
        break;
    case FIC_SEL_XFER_START:
        // A transfer can start only once the handshake has reached Ready; the new Transfer becomes
        // back(), and any transfer still active is dropped.
        if (!set || data[0] != FIC_CODE_XFER_START || m_handshake != Handshake::Ready) {
            result = kSimFailure;
            break;
        }
        transfers.emplace_back();
        m_transferActive = false;
        break;
    case FIC_SEL_XFER_COMMAND: {
        // Needs a started transfer whose command has not yet been accepted.
        if (!set || transfers.empty() || m_transferActive) {
            result = kSimFailure;
            break;
        }
        // The tenth byte must be the complement of the byte sum of the first nine: for 02 00 01 00
        // 00 00 00 10 00 the sum is 0x13, so it must be 0xEC.
        uint8_t sum = 0;
        for (int i = 0; i < 9; ++i)
            sum = uint8_t(sum + data[i]);
        Transfer &transfer = transfers.back();
        // The fields are stored before the checks, so a refused command still shows in
        // transfers.back().
        transfer.command = data[0];
        transfer.address = be32(data + 1);
        transfer.length = be32(data + 5);
        const bool programsFlash = transfer.command == FIC_PART_FLASH;
        const bool bootRom = mode == FIC_MODE_BOOT_ROM;
        // The length must be whole blocks and the part must map to memory; in boot-ROM mode, flash
        // can be programmed only once the RAM loader runs.
        if (uint8_t(~sum) != data[9] || transfer.length % blockLength != 0 || !target(data[0])
            || (programsFlash && bootRom && !loaderRunning)) {
            result = kSimFailure;
            break;
        }
        m_transferActive = true;
        break;
    }
    case FIC_SEL_XFER_DATA:
        result = transferData(set, data, length);
        break;
    case FIC_SEL_XFER_END:
        if (!set || data[0] != FIC_CODE_XFER_END || !m_transferActive) {
            result = kSimFailure;
            break;
        }
        transfers.back().ended = true;
        m_transferActive = false;
        // Only a plain loader write that moved its full length starts the loader; a read-back of
        // the loader or a short write does not.
        if (transfers.back().command == FIC_PART_RAM_LOADER
            && transfers.back().moved == transfers.back().length)
            loaderRunning = true;
        break;
    default:
        result = kSimFailure;
    }
    // Records the buffer after handling: for a write the bytes sent, for a read the answer.
    logged.data.assign(data, data + length);
    return result;
}

// Read-back commands reach the same memory as their writes; an unknown part gives null, which
// XFER_COMMAND rejects before transferData can use it.
std::vector<uint8_t> *SimFic760x::target(uint8_t command)
{
    switch (command) {
    case FIC_PART_FLASH:
    case FIC_PART_FLASH | FIC_XFER_READ_BACK:
        return &flash;
    case FIC_PART_RAM_LOADER:
    case FIC_PART_RAM_LOADER | FIC_XFER_READ_BACK:
        return &ram;
    default:
        return nullptr;
    }
}

int32_t SimFic760x::transferData(bool set, uint8_t *data, uint32_t length)
{
    if (!m_transferActive)
        return kSimFailure;
    Transfer &transfer = transfers.back();
    const bool readBack = transfer.command & FIC_XFER_READ_BACK;
    // Writes are allowed only without the read-back bit and reads only with it, and no request may
    // move past the declared length.
    if (set == readBack || transfer.moved + length > transfer.length)
        return kSimFailure;
    std::vector<uint8_t> &memory = *target(transfer.command);
    // Computed in 64 bits so address plus offset cannot wrap before the bound check against the
    // memory size.
    const uint64_t at = uint64_t(transfer.address) + transfer.moved;
    if (at + length > memory.size())
        return kSimFailure;
    if (set) {
        std::memcpy(memory.data() + at, data, length);
        // Flips the low bit of each stored flash block's first byte while lastBlock keeps what was
        // sent, so a later read-back differs.
        if (corruptFlashWrites && transfer.command == FIC_PART_FLASH)
            memory[at] ^= 0x01;
        transfer.lastBlock.assign(data, data + length);
    } else {
        std::memcpy(data, memory.data() + at, length);
    }
    // XFER_END compares this running total with the declared length.
    transfer.moved += length;
    return 0;
}

// Counts every logged request with that selector and direction, failed ones included.
size_t SimFic760x::count(uint32_t selector, bool set) const
{
    size_t n = 0;
    for (const Request &request : requests)
        n += request.selector == selector && request.set == set;
    return n;
}

// Returns copies of plain flash writes only, without read-backs.
std::vector<SimFic760x::Transfer> SimFic760x::flashWrites() const
{
    std::vector<Transfer> writes;
    for (const Transfer &transfer : transfers) {
        if (transfer.command == FIC_PART_FLASH)
            writes.push_back(transfer);
    }
    return writes;
}

} // namespace tavro::test
