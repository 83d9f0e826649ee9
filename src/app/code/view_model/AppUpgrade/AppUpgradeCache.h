#pragma once

#include <QString>

// "upgrade.json" in the cache folder: remembers across the restart that an
// installer was started and which version it was to reach.
namespace AppUpgradeCache {

QString filePath(const QString &cacheDir);

// Run once at start. When an installation was started, the installers in the
// cache folder are removed if the running version is its target (a beta
// target compares against the running version as its beta 16) and kept
// otherwise; the flag is then cleared, the other keys kept. A missing or
// unreadable file is left alone.
void evaluateAtStart(const QString &cacheDir, const QString &runningVersion);

// Records that the installer for the target version is being started. False
// when the file could not be written.
bool markStarted(const QString &cacheDir, const QString &targetVersion);

} // namespace AppUpgradeCache
