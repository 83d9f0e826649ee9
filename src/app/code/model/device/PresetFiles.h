#pragma once

// What the two readers of the per-device preset files share: where the files
// are compiled in and how a "DeviceType" text becomes a number.

#include <QString>
#include <QtGlobal>

namespace preset_files {

// The folder of the preset files among the program's resources.
inline constexpr char kFolder[] = ":/res2/etc/";

// A hexadecimal text with or without the "0x" prefix; 0 for any text that is
// not one (the files never name type 0, so it doubles as "invalid").
quint64 hexNumber(const QString &text);

} // namespace preset_files
