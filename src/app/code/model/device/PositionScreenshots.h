#pragma once

// The thumbnails of preset and power-on positions: each kind lives in its
// own folder of the configuration folder, under a file name made from device
// and preset keys. Paths read back from the saved device list are not
// trusted: a file is removed only when it really lies in its own folder.

#include <QString>

namespace position_screenshots {

// The configuration folder's sub-folder of this name, created with its
// parents; no trailing separator.
QString folderIn(const QString &folderName);

// `name` with every character but a letter, a digit, "_" and "-" turned
// into "_".
QString safeFileName(const QString &name);

// Removes the file at `path` when it exists and, symbolic links resolved,
// lies inside `folder`; logs `removedLine` with the path then. A file
// elsewhere stays, with a warning that starts with `owner`. True when a
// file was removed.
bool removeInFolder(const QString &folder, const QString &path, const char *owner, const char *removedLine);

} // namespace position_screenshots
