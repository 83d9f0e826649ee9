#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

// The computer's Wi-Fi as NetworkManager describes it on a message bus (the
// system bus in the program). Every call of one query shares one deadline.
namespace vx::wlan {

// The SSID of the access point of the first Wi-Fi device that is activated,
// empty when none is. Without NetworkManager, or when it does not answer in
// time, returns empty text and logs the warning "WlanOpenHandle failed",
// once until a later call reaches NetworkManager again.
QString connectedWifiName(const QDBusConnection &bus, int timeoutMs);

// One "Authentication : <method>" line per Wi-Fi device that has an active
// access point, the activated device's first; empty text without such a
// device. Nothing when NetworkManager is absent or did not answer in time.
std::optional<QString> authenticationReport(const QDBusConnection &bus, int timeoutMs);

// Whether the connected Wi-Fi is encrypted, read from that report. No
// report: false, and the warning "timeout" once until a later call gets a
// report again.
bool wifiEncrypted(const QDBusConnection &bus, int timeoutMs);

// The authentication method of an access point from its Flags, WpaFlags and
// RsnFlags: "Open", "WEP", "WPA-Personal", "WPA2-Personal", "WPA3-Personal"
// or "WPA2-Enterprise".
QString authenticationMethod(uint flags, uint wpaFlags, uint rsnFlags);

} // namespace vx::wlan
