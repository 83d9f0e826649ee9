/*
 * Checks vx::dataprotection. protect encrypts a byte string with a key held in a file next to the
 * account data, and unprotect reverses it. The tests cover round trips, the blob layout and its
 * rejection when any byte is changed, a replaced key, and the permissions of the account folder
 * and key file. A key file that group, others or a symbolic link could expose, or one of the wrong
 * size, must make both calls fail without logging the key.
 */
#include "app/code/model/account/DataProtection.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using tavro::test::LogCapture;
namespace dp = vx::dataprotection;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info {};
    // lstat does not follow symbolic links, so a link reports its own mode rather than its
    // target's.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    return info.st_mode & 07777;
}

QString accountFolder()
{
    return QFileInfo(dp::keyFilePath()).path();
}

} // namespace

TEST(DataProtection, RoundTripsWithoutThePlainText)
{
    const QByteArray secret = "refresh-token-0123456789";
    const std::optional<QByteArray> blob = dp::protect(secret);
    ASSERT_TRUE(blob);
    EXPECT_FALSE(blob->contains(secret));
    EXPECT_FALSE(blob->contains("refresh-token"));
    // An empty payload also round-trips, giving an empty array rather than no value.
    EXPECT_EQ(dp::unprotect(*blob), secret);

    // A fresh IV every time.
    EXPECT_NE(dp::protect(secret), blob);
    const std::optional<QByteArray> empty = dp::protect(QByteArray());
    ASSERT_TRUE(empty);
    EXPECT_EQ(dp::unprotect(*empty), QByteArray());

    // The folder and the key are the user's alone.
    EXPECT_EQ(modeOf(accountFolder()), 0700u);
    EXPECT_EQ(modeOf(dp::keyFilePath()), 0600u);
    // The key file holds exactly 32 bytes; the wrong-size case below shows any other length is
    // refused.
    EXPECT_EQ(QFileInfo(dp::keyFilePath()).size(), 32);
}

TEST(DataProtection, DamagedOrShortBlobsDoNotOpen)
{
    const std::optional<QByteArray> blob = dp::protect("token");
    ASSERT_TRUE(blob);
    // A 5-byte payload gives 38 bytes, so byte 4 is the last header byte, bytes 5 to 16 the IV, 17
    // the first cipher byte and the last 16 the tag.
    const qsizetype size = blob->size();
    // magic 5, IV 12, cipher text 5, tag 16
    ASSERT_EQ(size, 5 + 12 + 5 + 16);

    const struct
    {
        const char *name;
        std::function<QByteArray(QByteArray)> damage;
    } cases[] = {
        {"magic", [](QByteArray b) { b[0] = char(b[0] ^ 1); return b; }},
        {"version", [](QByteArray b) { b[4] = char(b[4] ^ 1); return b; }},
        {"IV", [](QByteArray b) { b[5] = char(b[5] ^ 0x80); return b; }},
        {"cipher text", [](QByteArray b) { b[17] = char(b[17] ^ 1); return b; }},
        {"tag", [size](QByteArray b) { b[size - 1] = char(b[size - 1] ^ 1); return b; }},
        {"cut short", [](QByteArray b) { return b.chopped(1); }},
        {"only the header", [](QByteArray b) { return b.left(5 + 12 + 15); }},
        {"one byte more", [](QByteArray b) { return b + '\0'; }},
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"plain text", [](QByteArray) { return QByteArray("token"); }},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(dp::unprotect(c.damage(*blob))) << c.name;
    // The intact blob still opens, so each rejection came from its own damage.
    EXPECT_EQ(dp::unprotect(*blob), "token");
}

TEST(DataProtection, ABlobOfAnotherKeyDoesNotOpen)
{
    const std::optional<QByteArray> blob = dp::protect("token");
    ASSERT_TRUE(blob);
    const QByteArray firstKey = [] {
        QFile file(dp::keyFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // With the key file gone, the next protect creates a new key, different from the first.
    ASSERT_TRUE(QFile::remove(dp::keyFilePath()));
    const std::optional<QByteArray> other = dp::protect("other");
    ASSERT_TRUE(other);
    QFile file(dp::keyFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_NE(file.readAll(), firstKey);

    EXPECT_FALSE(dp::unprotect(*blob));
    EXPECT_EQ(dp::unprotect(*other), "other");
}

TEST(DataProtection, AnExistingFolderIsClosedToOthers)
{
    ASSERT_TRUE(QDir().mkpath(accountFolder()));
    // The folder is opened to 0755 first; protect must tighten it back to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(accountFolder()).constData(), 0755), 0);
    ASSERT_TRUE(dp::protect("x"));
    EXPECT_EQ(modeOf(accountFolder()), 0700u);
}

TEST(DataProtection, AKeyFileOthersCouldReachIsRefused)
{
    const struct
    {
        const char *name;
        std::function<void(const QString &key)> tamper;
    } cases[] = {
        {"group bits", [](const QString &key) { ::chmod(QFile::encodeName(key).constData(), 0640); }},
        {"other bits", [](const QString &key) { ::chmod(QFile::encodeName(key).constData(), 0604); }},
        {"a link to a private file",
         [](const QString &key) {
             const QString target = key + ".target";
             QFile::rename(key, target);
             // The link points at a file still at 0600, so only the link itself makes this key
             // unacceptable.
             QFile::link(target, key);
         }},
        {"wrong size",
         [](const QString &key) {
             QFile file(key);
             file.open(QIODevice::Append);
             file.write("!");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Leftovers from the previous case are removed so each case starts with a freshly created
        // key.
        QFile::remove(dp::keyFilePath());
        QFile::remove(dp::keyFilePath() + ".target");
        const std::optional<QByteArray> blob = dp::protect("token");
        ASSERT_TRUE(blob);
        QFile key(dp::keyFilePath());
        ASSERT_TRUE(key.open(QIODevice::ReadOnly));
        const QByteArray keyBytes = key.readAll();
        key.close();

        c.tamper(dp::keyFilePath());
        LogCapture log;
        EXPECT_FALSE(dp::protect("token"));
        EXPECT_FALSE(dp::unprotect(*blob));
        EXPECT_GE(log.count(QtWarningMsg, "[DataProtection]"), 1);
        // No log line may contain the key's raw bytes or their hex form.
        for (const LogCapture::Entry &entry : log.entries()) {
            EXPECT_FALSE(entry.text.toLatin1().contains(keyBytes));
            EXPECT_FALSE(entry.text.contains(QString::fromLatin1(keyBytes.toHex())));
        }
    }
}
