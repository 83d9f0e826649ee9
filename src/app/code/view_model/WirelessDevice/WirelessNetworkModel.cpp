/*
 * Keeps the list of Wi-Fi networks a camera reported, plus the computer's own network state. Rows
 * arrive from the registry's networkAdded signal through addNetwork, which skips SSIDs already
 * listed. The Wi-Fi name and encryption flag arrive from the global signal bus, and each change
 * reruns updateHostNetworkInfo, which derives hasNetwork and isComputerUseWifi from the Wi-Fi name
 * and the physical-network test. Reachability comes from Qt's network-information backend, loaded
 * in the constructor when none exists, or else from the physical test. Both sources can be
 * replaced through the setters.
 */
#include "WirelessNetworkModel.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/model/device/netDevice/NetworkManage.h"
#include "app/code/tool/utils/NetworkUtils.h"

#include <QDebug>
#include <QNetworkInformation>

namespace {

// The prefix tags each log line with the class. With nospace the pieces join exactly as written,
// so spaces are put into the literals by hand, as in updateHostNetworkInfo.
QDebug info()
{
    return qInfo().noquote().nospace() << "[WirelessNetworkModel] ";
}

} // namespace

WirelessNetworkModel::WirelessNetworkModel(QObject *parent)
    : QAbstractListModel(parent)
    , registry_(VideoDeviceManage::getInstance())
    , physicalNetworkTest_([] { return NetworkUtils::getInstance()->hasPhysicalNetwork(); })
    , reachabilitySource_(&WirelessNetworkModel::systemReachability)
{
    connect(registry_, &VideoDeviceManage::networkAdded, this, &WirelessNetworkModel::addNetwork);
    // Both answers are emitted on pool threads and arrive here queued.
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    connect(bus, &VXGlobalSignalSlot::wifiNameReady, this, &WirelessNetworkModel::setHostWifiName);
    connect(bus, &VXGlobalSignalSlot::wifiEncryptReady, this, &WirelessNetworkModel::setIsComputerWifiEncrypt);

    // The backend is loaded only when no instance exists yet. A failed load is only logged:
    // systemReachability then stays empty, and isNetworkReachable falls back to
    // physicalNetworkTest_.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        info() << "no network-information backend, reachability follows the network interfaces";
}

int WirelessNetworkModel::rowCount(const QModelIndex &) const
{
    return int(networks_.size());
}

QVariant WirelessNetworkModel::data(const QModelIndex &index, int role) const
{
    // A row outside the list, or a role not in the switch, gives an invalid QVariant, which QML
    // reads as undefined.
    if (!index.isValid() || index.row() < 0 || index.row() >= networks_.size())
        return {};
    const WirelessNetworkInfo &network = networks_.at(index.row());
    switch (role) {
    case SsidRole:
        return network.getSsid();
    case MacAddressRole:
        return network.getMacAddress();
    case SignalStrengthRole:
        return network.getSignalStrength();
    case IsConnectedRole:
        return network.getIsConnected();
    case IsEncryptedRole:
        return network.getIsEncrypted();
    default:
        return {};
    }
}

QHash<int, QByteArray> WirelessNetworkModel::roleNames() const
{
    return {
        {SsidRole, "ssid"},
        {MacAddressRole, "macAddress"},
        {SignalStrengthRole, "signalStrength"},
        {IsConnectedRole, "isConnected"},
        {IsEncryptedRole, "isEncrypted"},
    };
}

void WirelessNetworkModel::addNetwork(WirelessNetworkInfo network)
{
    // This is a linear scan with an exact, case-sensitive match, so "Home" and "home" get separate
    // rows. The first report of an SSID wins, and a later one with a different signal strength is
    // dropped.
    for (const WirelessNetworkInfo &listed : std::as_const(networks_)) {
        if (listed.getSsid() == network.getSsid())
            return;
    }
    // The new row is the current size, so the insert notifications name exactly one row at the
    // end. countChanged follows endInsertRows so the view reads the new count.
    const int row = int(networks_.size());
    beginInsertRows(QModelIndex(), row, row);
    networks_.append(network);
    endInsertRows();
    emit countChanged();
}

void WirelessNetworkModel::clearAllNetWork()
{
    // A reset drops every row in one step for attached views. countChanged is emitted even when
    // the list was already empty.
    beginResetModel();
    networks_.clear();
    endResetModel();
    emit countChanged();
}

void WirelessNetworkModel::setHasNetwork(bool type)
{
    if (hasNetwork_ == type)
        return;
    hasNetwork_ = type;
    emit hasNetworkChanged();
}

void WirelessNetworkModel::setHostWifiName(const QString &value)
{
    if (hostWifiName_ == value)
        return;
    // The name is stored before updateHostNetworkInfo runs because that method reads
    // hostWifiName_. For example, "Office" gives hasNetwork true and isComputerUseWifi true before
    // hostWifiNameChanged is emitted.
    hostWifiName_ = value;
    info() << "setHostWifiName,to updateHostNetworkInfo";
    updateHostNetworkInfo();
    emit hostWifiNameChanged();
}

void WirelessNetworkModel::setIsComputerWifiEncrypt(bool value)
{
    if (isComputerWifiEncrypt_ == value)
        return;
    isComputerWifiEncrypt_ = value;
    info() << "setHostWifiName,to updateHostNetworkInfo";
    updateHostNetworkInfo();
    emit computerWifiEncryptChanged();
    // NetworkManage receives the new value only after the flags and the change signal are updated.
    NetworkManage::getInstance()->setIsComputerWifiEncrypt(value);
}

void WirelessNetworkModel::setIsComputerUseWifi(bool value)
{
    if (isComputerUseWifi_ == value)
        return;
    isComputerUseWifi_ = value;
    emit computerWifiTypeChanged();
    NetworkManage::getInstance()->setIsComputerUseWifi(value);
}

void WirelessNetworkModel::updateHostNetworkInfo()
{
    // The test is a std::function that a setter may leave empty; an empty test counts as no wired
    // network. Wired up with no Wi-Fi name gives hasNetwork true and isComputerUseWifi false. No
    // wire and an empty name gives false for both.
    const bool isWiredConnected = physicalNetworkTest_ && physicalNetworkTest_();
    const bool isOnWifi = !hostWifiName_.isEmpty();
    info() << "isWiredConnected:" << isWiredConnected << " | isComputerUseWifi:" << isOnWifi;
    setHasNetwork(isWiredConnected || isOnWifi);
    setIsComputerUseWifi(isOnWifi);
}

void WirelessNetworkModel::getHostNetwork()
{
    NetworkManage::getInstance()->pollHostNetwork();
}

bool WirelessNetworkModel::isNetworkReachable()
{
    // Only an empty answer falls back to the physical test. A reported false is returned as it is,
    // even when an interface is up.
    const std::optional<bool> reported = reachabilitySource_ ? reachabilitySource_() : std::nullopt;
    if (reported)
        return *reported;
    return physicalNetworkTest_ && physicalNetworkTest_();
}

void WirelessNetworkModel::setPhysicalNetworkTest(PhysicalNetworkTest test)
{
    physicalNetworkTest_ = std::move(test);
}

void WirelessNetworkModel::setReachabilitySource(ReachabilitySource source)
{
    reachabilitySource_ = std::move(source);
}

std::optional<bool> WirelessNetworkModel::systemReachability()
{
    const QNetworkInformation *information = QNetworkInformation::instance();
    if (!information)
        return std::nullopt;
    // Only Online counts as reachable. Local, Site, Disconnected and Unknown all give false, not
    // an empty answer.
    return information->reachability() == QNetworkInformation::Reachability::Online;
}
