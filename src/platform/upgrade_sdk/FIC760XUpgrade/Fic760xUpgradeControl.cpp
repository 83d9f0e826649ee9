/*
 * Implements the chip hooks of the abstract run by calling the upgrade library with a moniker, a
 * filter and a node index. Those handles either come from initFilePath or are looked up by
 * prepareFic760xDevice, which then also owns them. The flashing call runs on its own std::thread
 * over m_worker: the worker writes the atomic state, and the library writes the plain progress
 * float. isUpgrading, isUpgradeSucceed and getUpgradeProgress read those two values. joinWorker
 * must run before m_worker is refilled, and before the object goes away.
 */
#include "platform/upgrade_sdk/FIC760XUpgrade/Fic760xUpgradeControl.h"

#include "app/code/tool/thread/ThreadUtils.h"
#include "platform/usbupgrader/usbupgrader.h"

#include <QDebug>

#include <system_error>

namespace {

// Values of WorkerBlock::state. isUpgrading counts anything below 2 as still running.
constexpr int kStatePrepared = 0;
constexpr int kStateFlashing = 1;
constexpr int kStateSucceeded = 3;
constexpr int kStateFailed = 4;

} // namespace

Fic760xUpgradeControl::Fic760xUpgradeControl(QObject *parent, int snFlashOffset)
    : AbstractFic760xUpgradeControl(parent, snFlashOffset)
{
}

Fic760xUpgradeControl::~Fic760xUpgradeControl()
{
    // The thread holds a pointer into m_worker, so it must end first. A std::thread destroyed
    // while joinable would also call std::terminate.
    joinWorker();
}

void Fic760xUpgradeControl::initFilePath(const QString &firmwarePath, const QString &matchPath,
                                         FicMoniker *moniker, FicFilter *filter, unsigned long nodeIndex)
{
    qDebug().noquote() << "upgrade fic760x path:" << firmwarePath;
    m_firmwarePath = firmwarePath;
    m_matchPath = matchPath;
    m_moniker = moniker;
    m_filter = filter;
    m_nodeIndex = unsigned(nodeIndex);
}

int Fic760xUpgradeControl::prepareFic760xDevice()
{
    // Handles passed to initFilePath are used as they are. If only one of them is set, both are
    // replaced by the lookup.
    if (m_moniker && m_filter)
        return 0;
    qInfo() << "FIC760x get info.";
    DShow_UsbCamera_Device_t device;
    // Asks for at most one record. Both no match (0) and no video class (-1) fail here.
    if (getFic760xDevice(&device, 1, m_matchPath) < 1) {
        qWarning() << "Can't find Fic760x Camera.";
        return -1;
    }
    m_moniker = device.moniker;
    m_filter = device.filter;
    m_nodeIndex = device.nodeId;
    // Taking the owner makes the destructor release the handles found here.
    m_ownHandles = device.owner;
    return 0;
}

int Fic760xUpgradeControl::getDeviceVersion(unsigned *version)
{
    unsigned value = 0;
    // On failure *version keeps whatever the caller had in it.
    if (FIC760x_Device_Version_Get(m_filter, int(m_nodeIndex), &value) != 0)
        return -1;
    *version = value;
    return 0;
}

int Fic760xUpgradeControl::getUsbDescFromFlash(unsigned char **descriptor, int &length,
                                               unsigned *flashAddress, unsigned index)
{
    void *block = nullptr;
    // The library fills length and flashAddress; on failure *descriptor is left untouched.
    if (Fic_UsbDescFlash_Get(m_filter, int(m_nodeIndex), &block, &length, flashAddress, index) != 0) {
        qInfo().noquote() << QStringLiteral("Failed to Get Usb Descriptor(%1) from device.\n").arg(index);
        return -1;
    }
    *descriptor = static_cast<unsigned char *>(block);
    return 0;
}

int Fic760xUpgradeControl::getOpaqueDataFromFlash(unsigned offset, unsigned char *buffer, unsigned length)
{
    if (FIC_FlashCtrl_Read(m_filter, int(m_nodeIndex), buffer, offset, int(length)) != 0) {
        qInfo().noquote() << "Failed to Get Opaque Data from device.\n";
        return -1;
    }
    return 0;
}

int Fic760xUpgradeControl::checkFic760xDevice()
{
    return 0;
}

int Fic760xUpgradeControl::startUpgradeThread(unsigned char *image, int length)
{
    // A previous worker may still be reading m_worker, so it is joined before any field is
    // overwritten.
    joinWorker();
    m_worker.moniker = m_moniker;
    m_worker.filter = m_filter;
    m_worker.nodeIndex = m_nodeIndex;
    // The library writes progress as a plain float through &block->progress; atomic_ref lets this
    // thread read and reset it without a data race.
    std::atomic_ref<float>(m_worker.progress).store(0.0f, std::memory_order_relaxed);
    // Reset before the thread exists, so isUpgrading reports a run from this point on.
    m_worker.state.store(kStatePrepared);
    m_worker.image = image;
    m_worker.length = length;
    try {
        // The static procedure gets only the worker block, never this.
        m_thread = std::thread(&Fic760xUpgradeControl::upgradeThreadProc, &m_worker);
    } catch (const std::system_error &error) {
        qWarning().noquote() << QStringLiteral("Create thread for upgrade error(%1).").arg(error.code().value());
        return -1;
    }
    return 0;
}

void Fic760xUpgradeControl::upgradeThreadProc(WorkerBlock *block)
{
    setCurrentThreadName("[UPGRADE][FIC760x flash]");
    block->state.store(kStateFlashing);
    const int32_t result = FIC760x_Upgrade(block->moniker, block->filter, int(block->nodeIndex), block->image,
                                           block->length, 1, &block->progress);
    // A library result of 0 is success; any other code is failure.
    block->state.store(result == 0 ? kStateSucceeded : kStateFailed);
}

bool Fic760xUpgradeControl::isUpgrading()
{
    // States 0 and 1 both count, so the run cannot look finished before the
    // worker has started.
    if (m_worker.state.load() < 2)
        return true;
    // The final state has been stored, so the join only waits for the procedure to return.
    joinWorker();
    return false;
}

bool Fic760xUpgradeControl::isUpgradeSucceed()
{
    // False while the run is still going, as well as after a failure.
    return m_worker.state.load() == kStateSucceeded;
}

float Fic760xUpgradeControl::getUpgradeProgress()
{
    return std::atomic_ref<float>(m_worker.progress).load(std::memory_order_relaxed);
}

void Fic760xUpgradeControl::joinWorker()
{
    if (m_thread.joinable())
        m_thread.join();
}
