#pragma once

// Where the media engine's files live: the engine configuration root (the
// program's configuration folder with "obs" appended) and the engine log
// root (the program's log folder with "obs" appended), and the front end's
// error report.

#include <QString>

#include <cstddef>
#include <filesystem>

// The roots as the file store gives them (no trailing separator).
QString engineConfigRoot();
QString engineLogRoot();

// root + "/" + name, or the root alone for a null or empty name, with every
// trailing '/' or '\' of the root removed. Returns the composed length (a
// longer result is cut to the buffer), or a value <= 0 on failure.
int engineConfigPath(char *buffer, size_t size, const char *name);
int engineLogPath(char *buffer, size_t size, const char *name);
// The same in a newly allocated string (free with bfree), null on failure.
char *engineConfigPathDup(const char *name);
char *engineLogPathDup(const char *name);

// The configuration root as a file-system path.
std::filesystem::path engineConfigRootPath();

// printf-style; one critical line "[OBS] <text>" (text cut at 8191 bytes).
// Shows no dialog and does not stop the caller.
void OBSErrorBox(const char *format, ...) __attribute__((format(printf, 1, 2)));
