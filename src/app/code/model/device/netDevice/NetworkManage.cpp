/*
 * Holds the computer's own network state as a single instance: its Wi-Fi name, whether it uses
 * Wi-Fi, whether it has a network and whether its Wi-Fi is encrypted. A timer drives
 * pollHostNetwork, which only fires asynchronous requests through the control hooks; the Wi-Fi
 * name returns through the global wifiNameReady signal and the other values through the setters,
 * each of which emits its change signal only when the value differs. installRegistryHooks lets the
 * device registry read the name and Wi-Fi flag and trigger a poll, each through getInstance.
 */
#include "NetworkManage.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "frameworks/qt/tool/TwoPhaseInit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

namespace {
// Set once the manager has been made, so that a test reset makes none.
NetworkManage *made = nullptr;
} // namespace

// twoPhaseInit is handed initialize followed by setting made, so made stays null, and
// resetForTests does nothing, until the first getInstance.
NetworkManage *NetworkManage::getInstance()
{
    static NetworkManage instance;
    return twoPhaseInit(instance, [] {
        instance.initialize();
        made = &instance;
    });
}

// Posted slot calls are dropped first so answers queued before the reset cannot overwrite the
// defaults; members are written directly, so the reset emits no change signals.
void NetworkManage::resetForTests()
{
    if (made == nullptr)
        return;
    QCoreApplication::removePostedEvents(made, QEvent::MetaCall);
    made->pollTimer_->stop();
    made->pollTimer_->setInterval(kPollIntervalMs);
    made->hostWifiName_.clear();
    made->isComputerUseWifi_ = false;
    made->isHasNetwork_ = false;
    made->isComputerWifiEncrypt_ = true;
    made->pollHostNetwork();
    made->startNetworkPolling();
}

// Polls once right away so the values need not wait a full interval; the timer is a child of this
// object and goes with it.
void NetworkManage::initialize()
{
    // The answers are emitted on pool threads and arrive here queued.
    connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::wifiNameReady, this,
            &NetworkManage::onComputerWifiChanged);
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(kPollIntervalMs);
    connect(pollTimer_, &QTimer::timeout, this, &NetworkManage::pollHostNetwork);
    pollHostNetwork();
    startNetworkPolling();
}

NetworkManage::~NetworkManage()
{
    stopNetworkPolling();
}

// Each lambda calls getInstance when run, so installing the hooks does not itself create the
// manager.
void NetworkManage::installRegistryHooks()
{
    DeviceRegistryHooks &hooks = deviceRegistryHooks();
    hooks.hostWifiName = [] { return getInstance()->hostWifiName(); };
    hooks.isComputerUseWifi = [] { return getInstance()->isComputerUseWifi(); };
    hooks.pollHostNetwork = [] { getInstance()->pollHostNetwork(); };
}

void NetworkManage::setHostWifiName(const QString &value)
{
    // A value repeated by each poll, such as the same Wi-Fi name, emits nothing.
    if (hostWifiName_ == value)
        return;
    hostWifiName_ = value;
    emit hostWifiNameChanged(value);
}

void NetworkManage::setIsComputerUseWifi(bool value)
{
    if (isComputerUseWifi_ == value)
        return;
    isComputerUseWifi_ = value;
    emit isComputerUseWifiChanged(value);
}

void NetworkManage::setIsHasNetwork(bool value)
{
    if (isHasNetwork_ == value)
        return;
    isHasNetwork_ = value;
    emit isHasNetworkChanged(value);
}

void NetworkManage::setIsComputerWifiEncrypt(bool value)
{
    if (isComputerWifiEncrypt_ == value)
        return;
    isComputerWifiEncrypt_ = value;
    emit isComputerWifiEncryptChanged(value);
}

void NetworkManage::startNetworkPolling()
{
    if (pollTimer_ && !pollTimer_->isActive())
        pollTimer_->start();
}

void NetworkManage::stopNetworkPolling()
{
    if (!pollTimer_ || !pollTimer_->isActive())
        return;
    pollTimer_->stop();
    qInfo() << "Network polling stopped";
}

void NetworkManage::pollHostNetwork()
{
    // The encryption answer goes to the wireless view model, which writes
    // it back here; this manager never works it out itself.
    const DeviceControlHooks &hooks = deviceControlHooks();
    if (hooks.asyncGetWifiName)
        hooks.asyncGetWifiName();
    if (hooks.asyncCheckWifiEncrypt)
        hooks.asyncCheckWifiEncrypt();
}

void NetworkManage::setPollIntervalForTest(int ms)
{
    if (pollTimer_)
        pollTimer_->setInterval(ms);
}

// False before initialize has made the timer.
bool NetworkManage::isPolling() const
{
    return pollTimer_ && pollTimer_->isActive();
}

void NetworkManage::onComputerWifiChanged(QString wifiName)
{
    setHostWifiName(wifiName);
}

// isComputerUseWifi follows whether a Wi-Fi name is known; with no physical network, or no hook,
// only isHasNetwork is cleared and the Wi-Fi flag keeps its last value.
void NetworkManage::updateHostNetworkInfo()
{
    const auto &hasPhysicalNetwork = deviceControlHooks().hasPhysicalNetwork;
    if (hasPhysicalNetwork && hasPhysicalNetwork()) {
        setIsComputerUseWifi(!hostWifiName_.isEmpty());
        setIsHasNetwork(true);
    } else {
        setIsHasNetwork(false);
    }
}
