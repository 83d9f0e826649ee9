#pragma once

#include <QString>

// Every address, id and key by which the program reaches the maker's cloud.
// Each has a default from the build settings (TAVRO_CLOUD_*, see the
// README); tests point them elsewhere at run time. Nothing here logs: keys
// stay out of every log.
enum class CloudSetting {
    DomesticApiHost,  // origin of the domestic API server (https://host[:port])
    GlobalApiHost,    // origin of the global API server; also the fallback
    IpCheckHost,      // origin of the hub server with the IP-location check
    LanTestHost,      // origin of the test server on the local network (plain HTTP)
    WanTestHost,      // origin of the test server on the internet (plain HTTP)
    DomesticWebSite,  // origin of the domestic web site (agreement pages)
    GlobalWebSite,    // origin of the global web site (agreement pages)
    RegionSigningKey, // signs the IP-location check
    UploadSigningKey, // signs file uploads
    GoogleClientId,   // the Google sign-in's OAuth client id
    AppleServicesId,  // the Apple sign-in's services id
};

namespace CloudSettings {

// The value in force; any thread.
QString value(CloudSetting setting);
// What the build configured.
QString buildDefault(CloudSetting setting);
// Replaces the value for the rest of the run (tests); reset restores the
// build's.
void setValue(CloudSetting setting, const QString &value);
void reset(CloudSetting setting);
void resetAll();

} // namespace CloudSettings
