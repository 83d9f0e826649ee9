/*
 * Checks the on-disk store of a refresh token and a cached user record: a store with nothing saved
 * reads as empty and logs nothing, saved values round-trip while their plain text never appears in
 * the files, both files end up with owner-only permissions, content that does not parse reads as
 * absent, and a failed save leaves the previous file byte for byte. The helpers read and write raw
 * file bytes and read the permission bits through stat. Each test works on the same account folder
 * and the same two file paths.
 */
#include "app/code/model/account/DataProtection.h"
#include "app/code/model/account/auth/TokenStorage.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using tavro::test::LogCapture;

namespace {

// An empty array stands for both a missing file and an empty one, so callers cannot tell the two
// apart.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE inside a void helper returns only from this helper; the calling test carries on
// after a failed open, with the failure recorded.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Masking with 07777 drops the file-type bits and keeps only permission, setuid, setgid and sticky
// bits, so a regular file written as owner read/write compares equal to 0600. If stat fails, the
// zero-initialised struct gives 0, which fails the caller's comparison as well.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

// Only the nickname varies between calls, so a later load shows which of two saves it read back.
UserInfo sampleUser(const QString &nickname)
{
    UserInfo user;
    user.userId = "4711";
    user.nickname = nickname;
    user.email = "user@example.org";
    user.hobbies = {"hiking", "chess"};
    user.authMethod = AuthMethod::Email;
    return user;
}

} // namespace

TEST(TokenStorage, AFreshInstallIsSilent)
{
    LogCapture log;
    TokenStorage storage;
    // The constructor alone is expected to create the account folder.
    EXPECT_TRUE(QDir(TokenStorage::accountFolder()).exists());
    EXPECT_EQ(storage.loadRefreshToken(), QString());
    EXPECT_FALSE(storage.loadUserInfo());
    storage.clear();
    // Counting every warning with the prefix covers the two loads and the clear together.
    EXPECT_EQ(log.count(QtWarningMsg, "[TokenStorage]"), 0);
}

TEST(TokenStorage, RoundTripsProtectedOwnerOnlyFiles)
{
    TokenStorage storage;
    const QString token = QStringLiteral("rt-Zq8mN3xYw1-token");
    ASSERT_TRUE(storage.saveRefreshToken(token));
    EXPECT_EQ(storage.loadRefreshToken(), token);
    // A distinctive middle part of the token is searched for in the raw bytes, so any plain copy
    // of the token in the file fails this check.
    EXPECT_FALSE(readAll(TokenStorage::tokenFilePath()).contains("Zq8mN3xYw1"));

    ASSERT_TRUE(storage.saveUserInfo(sampleUser("first")));
    // The second save has to replace the first, as the nickname check below shows.
    ASSERT_TRUE(storage.saveUserInfo(sampleUser("second")));
    const std::optional<UserInfo> user = storage.loadUserInfo();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->nickname, "second");
    EXPECT_EQ(user->hobbies, QStringList({"hiking", "chess"}));
    EXPECT_EQ(user->authMethod, AuthMethod::Email);
    // The email domain stands for the whole plain record; finding it in the file would mean the
    // cache is stored unprotected.
    EXPECT_FALSE(readAll(TokenStorage::userCacheFilePath()).contains("example.org"));

    EXPECT_EQ(modeOf(TokenStorage::tokenFilePath()), 0600u);
    EXPECT_EQ(modeOf(TokenStorage::userCacheFilePath()), 0600u);
    // A file another mode left behind is replaced by an owner-only one.
    ASSERT_EQ(::chmod(QFile::encodeName(TokenStorage::tokenFilePath()).constData(), 0644), 0);
    // Saving over a 0644 file must come out as 0600, so the save cannot simply write into the
    // existing file and keep its mode.
    ASSERT_TRUE(storage.saveRefreshToken(token));
    EXPECT_EQ(modeOf(TokenStorage::tokenFilePath()), 0600u);

    // After clear both paths are gone and both loads report nothing, the same as before any save.
    storage.clear();
    EXPECT_FALSE(QFile::exists(TokenStorage::tokenFilePath()));
    EXPECT_FALSE(QFile::exists(TokenStorage::userCacheFilePath()));
    EXPECT_EQ(storage.loadRefreshToken(), QString());
    EXPECT_FALSE(storage.loadUserInfo());
}

TEST(TokenStorage, UnreadableFilesReadAsAbsent)
{
    TokenStorage storage;
    const struct
    {
        const char *name;
        // For the foreign case the fixed blob below is written instead of a protected one.
        QByteArray plain; // protected before it is written; empty: a foreign blob
        bool warns;
    } cases[] = {
        {"a JSON array", "[1,2]", false},
        {"an empty object", "{}", false},
        {"not JSON", "nickname", false},
        {"a foreign blob", QByteArray(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // protect returns a value that is dereferenced directly, so every non-empty case relies on
        // protection succeeding with the current key.
        const QByteArray blob = c.plain.isEmpty() ? QByteArray("VXDP1 not ours at all, 40 bytes of noise!")
                                                  : *vx::dataprotection::protect(c.plain);
        // The same bytes go into both files, so one blob exercises both loaders.
        writeAll(TokenStorage::userCacheFilePath(), blob);
        writeAll(TokenStorage::tokenFilePath(), blob);
        LogCapture log;
        EXPECT_FALSE(storage.loadUserInfo());
        // Only the foreign blob fails to decrypt; the other three decrypt but are not a usable
        // record, and those must read as absent without any warning.
        if (c.warns) {
            EXPECT_EQ(storage.loadRefreshToken(), QString());
            // Two warnings: one from loadUserInfo above and one from loadRefreshToken on the line
            // before.
            EXPECT_EQ(log.count(QtWarningMsg, "[TokenStorage] DPAPI decrypt failed"), 2);
        } else {
            EXPECT_EQ(log.count(QtWarningMsg, "[TokenStorage]"), 0);
        }
    }
}

TEST(TokenStorage, AFailedSaveKeepsTheOldFile)
{
    TokenStorage storage;
    ASSERT_TRUE(storage.saveRefreshToken("old-token"));
    ASSERT_TRUE(storage.saveUserInfo(sampleUser("old")));
    const QByteArray oldToken = readAll(TokenStorage::tokenFilePath());
    const QByteArray oldUser = readAll(TokenStorage::userCacheFilePath());

    // A key others could read is refused: nothing can be protected.
    const QByteArray keyPath = QFile::encodeName(vx::dataprotection::keyFilePath());
    // With the key file group-readable, protection refuses to run, so both saves fail before
    // touching their files; each logs one encrypt warning, giving 2.
    ASSERT_EQ(::chmod(keyPath.constData(), 0640), 0);
    {
        LogCapture log;
        EXPECT_FALSE(storage.saveRefreshToken("new-token"));
        EXPECT_FALSE(storage.saveUserInfo(sampleUser("new")));
        EXPECT_EQ(log.count(QtWarningMsg, "[TokenStorage] DPAPI encrypt failed"), 2);
    }
    EXPECT_EQ(readAll(TokenStorage::tokenFilePath()), oldToken);
    EXPECT_EQ(readAll(TokenStorage::userCacheFilePath()), oldUser);
    // The key has to be owner-only again before the load below, or decrypting the old token would
    // fail as well.
    ASSERT_EQ(::chmod(keyPath.constData(), 0600), 0);
    EXPECT_EQ(storage.loadRefreshToken(), "old-token");

    // A place that cannot take the file.
    storage.clear();
    // Directories created at both file paths leave no place for the files to be written.
    ASSERT_TRUE(QDir().mkpath(TokenStorage::tokenFilePath()));
    ASSERT_TRUE(QDir().mkpath(TokenStorage::userCacheFilePath()));
    LogCapture log;
    EXPECT_FALSE(storage.saveRefreshToken("new-token"));
    EXPECT_FALSE(storage.saveUserInfo(sampleUser("new")));
    // The two saves fail with different messages: the token save reports its own text and the user
    // cache reports the general write failure.
    EXPECT_EQ(log.count(QtWarningMsg, "[TokenStorage] failed to save refresh token:"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[TokenStorage] failed to write:"), 1);
}
