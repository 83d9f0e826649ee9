#pragma once

#include "app/code/model/CloudSettings.h"

namespace tavro::test {

// The live platforms' login listeners take fixed loopback ports. Tests run
// side by side would take them from each other (and from a running program),
// so every test process listens on free ones instead.
inline void useFreeCallbackPorts()
{
    for (CloudSetting port :
         {CloudSetting::YouTubeCallbackPort, CloudSetting::TwitchCallbackPort, CloudSetting::TrovoCallbackPort})
        CloudSettings::setValue(port, QStringLiteral("0"));
}

} // namespace tavro::test
