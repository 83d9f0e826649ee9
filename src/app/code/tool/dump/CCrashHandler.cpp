/*
 * Records a dump folder and points the per-executable Windows Error Reporting local dump settings
 * in the current user's registry at it. The constructor stores the folder in a shared static, and
 * setupWER, dumpFolder and the Linux handlers read it back, so setupWER writes whatever folder the
 * latest constructor stored.
 */
#include "CCrashHandler.h"

#include "dshow/winreg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <string>

namespace {

constexpr DWORD kDumpTypeFull = 2;
constexpr DWORD kDumpCount = 5;

// A function-local static shared by every instance, so the folder can be read without an object.
QString &folderText()
{
    static QString folder;
    return folder;
}

} // namespace

CCrashHandler::CCrashHandler(const QString &dumpFolder)
{
    folderText() = dumpFolder;
}

CCrashHandler::~CCrashHandler() = default;

QString CCrashHandler::dumpFolder()
{
    return folderText();
}

QString CCrashHandler::dumpFilePath(const QString &folder, const QString &applicationName, const QDateTime &time)
{
    return QStringLiteral("%1/%2-%3.dmp").arg(folder, applicationName, time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString CCrashHandler::werKeyPath(const QString &executableFileName)
{
    return QStringLiteral("Software\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps\\") + executableFileName;
}

void CCrashHandler::setupWER()
{
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const std::u16string key = werKeyPath(exe).toStdU16String();
    HKEY handle = nullptr;
    // Opens the key, or creates it if absent, with write access; it is kept across restarts. On
    // failure, nothing is written.
    const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_WRITE, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS) {
        qWarning().nospace() << "[CrashHandler] WER registry setup failed, error=" << status;
        return;
    }
    const auto setDword = [handle](const char16_t *name, DWORD value) {
        RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value));
    };
    setDword(u"DumpType", kDumpTypeFull);
    setDword(u"DumpCount", kDumpCount);
    const std::u16string folder = folderText().toStdU16String();
    // The size counts bytes including the terminating null, so a 10-character folder gives (10 +
    // 1) * 2 = 22.
    RegSetValueExW(handle, u"DumpFolder", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(folder.c_str()),
                   DWORD((folder.size() + 1) * sizeof(char16_t)));
    RegCloseKey(handle);
    qInfo() << "[CrashHandler] WER LocalDumps configured:" << folderText();
}
