#pragma once

#include <QString>
#include <QtGlobal>

// "2.0.4".
QString appVersion();
// The same in the four numbers of a version resource: "2.0.4.0". The
// application object reports it as the application version.
QString appResourceVersion();
// "V2.0.4", with the pre-release suffix when the configuration is not in
// release mode.
QString appVersionWithSuffix();
// The source revisions this program was built from, one "component:commit"
// pair per component.
QString buildCommits();

// A device's raw firmware version as dotted text: 0x1203 gives "1.2.3",
// 0x1234 gives "1.2.34", 0x21 gives "0.2.1".
QString firmwareVersionToString(quint16 version);
