// The key of the data protection on Linux: a private file per user.
#include "DataProtection.h"
#include "DataProtectionKey.h"

#include "app/code/FileStore/FileStoreManager.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::dataprotection {
namespace {

constexpr int kFileKeyBytes = 32;
const QString kKeyFileName = QStringLiteral("data_protection.key");

// "account" is appended directly, so getConfigPath is expected to end with a separator; cleanPath
// collapses any doubled slash.
QString accountFolder()
{
    return QDir::cleanPath(FileStoreManager::getConfigPath() + QStringLiteral("account"));
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

void warn(const char *what, const QString &path, int error = 0)
{
    // When an error number is given, the system's text for it follows after a colon.
    if (error)
        qWarning().noquote() << "[DataProtection]" << what << path << ":" << strerror(error);
    else
        qWarning().noquote() << "[DataProtection]" << what << path;
}

// The account folder, created 0700; an existing one is taken only when it
// is a real folder of this user, and is closed to others.
bool ensurePrivateFolder(const QString &path)
{
    const QByteArray native = nativePath(path);
    // EEXIST is accepted so that an existing folder is reused. It is then checked and changed
    // through the open descriptor, so the checked folder is the one whose mode is changed.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        warn("cannot create the key folder", path, errno);
        return false;
    }
    // O_NOFOLLOW and O_DIRECTORY make a symbolic link or a non-folder at the path fail to open.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        warn("cannot open the key folder", path, errno);
        return false;
    }
    struct stat info {};
    // The owner must be the effective user, the same id that loadKeyMaterial puts into the key
    // material.
    bool ok = ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid();
    if (!ok)
        warn("key folder refused, it belongs to another user:", path);
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        warn("cannot close the key folder to others", path, errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

// Moves all size bytes through read or write, across short transfers and
// interruptions.
template<typename Transfer, typename Buffer>
bool transferAll(Transfer transfer, int fd, Buffer *buffer, int size)
{
    int done = 0;
    while (done < size) {
        const ssize_t n = transfer(fd, buffer + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return, which for read is end of file, counts as failure, so a short file cannot
        // loop forever.
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

bool readAll(int fd, char *buffer, int size)
{
    return transferAll(::read, fd, buffer, size);
}

bool writeAll(int fd, const char *buffer, int size)
{
    return transferAll(::write, fd, buffer, size);
}

// Only Missing leads to creating a key; Refused stops without touching the file.
enum class Read { Ok, Missing, Refused };

Read readKeyFile(const QString &path, QByteArray &key)
{
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as Missing. A symbolic link at the path fails to open under
        // O_NOFOLLOW and is refused, never replaced.
        if (errno == ENOENT)
            return Read::Missing;
        warn("cannot open the key file", path, errno);
        return Read::Refused;
    }
    struct stat info {};
    Read result = Read::Refused;
    if (::fstat(fd, &info) != 0)
        warn("cannot examine the key file", path, errno);
    else if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        warn("key file refused, it belongs to another user or is no file:", path);
    else if ((info.st_mode & 077) != 0)
        warn("key file refused, others may access it:", path);
    else if (info.st_size != kFileKeyBytes)
        warn("key file refused, it has the wrong size:", path);
    else {
        key.resize(kFileKeyBytes);
        if (readAll(fd, key.data(), kFileKeyBytes))
            result = Read::Ok;
        else
            warn("cannot read the key file", path, errno);
    }
    ::close(fd);
    return result;
}

// Writes a new key beside the file and links it into place: the file never
// exists half-written, and of two processes starting at once one key wins
// and both use it.
bool createKeyFile(const QString &folder, const QString &path)
{
    QByteArray key(kFileKeyBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kFileKeyBytes) != 1) {
        qWarning() << "[DataProtection] no random bytes for a new key";
        return false;
    }
    QByteArray suffix(8, Qt::Uninitialized);
    RAND_bytes(reinterpret_cast<unsigned char *>(suffix.data()), int(suffix.size()));
    const QString temporary =
        folder + QStringLiteral("/.%1.%2").arg(kKeyFileName, QString::fromLatin1(suffix.toHex()));
    const QByteArray nativeTemporary = nativePath(temporary);

    // O_EXCL refuses any temporary name that already exists, and mode 0600 applies from creation
    // on.
    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        warn("cannot create the key file", temporary, errno);
        return false;
    }
    // fsync runs before linking, so the file that gets linked holds all 32 bytes. errno is saved
    // before close can change it.
    const bool written = writeAll(fd, key.constData(), kFileKeyBytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    bool linked = false;
    if (!written)
        warn("cannot write the key file", temporary, writeError);
    else if (::link(nativeTemporary.constData(), nativePath(path).constData()) == 0 || errno == EEXIST)
        linked = true;
    else
        warn("cannot put the key file in place", path, errno);
    ::unlink(nativeTemporary.constData());
    return linked;
}

QByteArray machineId()
{
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // At most 256 bytes, trimmed of surrounding whitespace. An unreadable file gives no machine
    // id.
    return file.read(256).trimmed();
}

} // namespace

QString keyFilePath()
{
    return accountFolder() + QLatin1Char('/') + kKeyFileName;
}

// Steps in order: the folder, a read of the key file, creation only when it is missing, then a
// second read. The second read makes the key actually linked, possibly another process's, the one
// used. User id and machine id are added last.
std::optional<KeyMaterial> loadKeyMaterial()
{
    const QString folder = accountFolder();
    if (!ensurePrivateFolder(folder))
        return std::nullopt;
    const QString path = keyFilePath();

    KeyMaterial material;
    Read read = readKeyFile(path, material.fileKey);
    if (read == Read::Missing) {
        if (!createKeyFile(folder, path))
            return std::nullopt;
        read = readKeyFile(path, material.fileKey);
    }
    if (read != Read::Ok)
        return std::nullopt;
    material.userId = quint32(::geteuid());
    material.machineId = machineId();
    return material;
}

} // namespace vx::dataprotection
