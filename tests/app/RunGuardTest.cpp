/*
 * Tests RunGuardLinux, a single-instance guard keyed by a name. The lock file sits in the runtime
 * directory under the hex SHA-1 of the key with "_runGuardMutex" appended. tryToRun succeeds for
 * one holder per key until that holder releases or is destroyed. The already-running text is
 * English only for an edition file whose internal value is the boolean false. createMessageBox
 * builds a visible, always-on-top QML window showing the given title and plain text.
 */
#include "app/code/tool/RunGuardLinux.h"

#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

using tavro::test::TempDir;

TEST(RunGuard, OneHolderPerKeyUntilReleased)
{
    // first and second share a key and so compete for one lock. other has its own key.
    RunGuardLinux first(QStringLiteral("TAVRO STUDIO"));
    RunGuardLinux second(QStringLiteral("TAVRO STUDIO"));
    RunGuardLinux other(QStringLiteral("OTHER"));

    // The key "TAVRO STUDIO" is hashed as "TAVRO STUDIO_runGuardMutex", and the hex digest is the
    // file's base name.
    const QByteArray digest =
        QCryptographicHash::hash("TAVRO STUDIO_runGuardMutex", QCryptographicHash::Sha1).toHex();
    EXPECT_EQ(first.lockFilePath(), QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                        + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".lock"));

    EXPECT_TRUE(first.tryToRun());
    // A holder asking again keeps its guard instead of being blocked by its own lock.
    EXPECT_TRUE(first.tryToRun()); // held already
    EXPECT_FALSE(second.tryToRun());
    // A held key does not block a different key.
    EXPECT_TRUE(other.tryToRun());

    first.release();
    EXPECT_TRUE(second.tryToRun());
    second.release();

    // Destroying the holder releases the guard too.
    {
        RunGuardLinux scoped(QStringLiteral("TAVRO STUDIO"));
        EXPECT_TRUE(scoped.tryToRun());
    }
    // The scoped holder's destructor gave the lock back, so first can take it again.
    EXPECT_TRUE(first.tryToRun());
}

TEST(RunGuard, MessageLanguageFollowsTheEditionFlag)
{
    const struct
    {
        const char *content; // nullptr: no file
        bool english;
    } cases[] = {
        {nullptr, false},
        {R"({"internal": false})", true},
        {R"({"internal": true})", false},
        {R"({"internal": "false"})", false},
        {R"([false])", false},
        {"internal=false", false},
    };
    // Each case gets a fresh directory. With no content, the path names a file that does not
    // exist.
    for (const auto &c : cases) {
        TempDir dir;
        const QString path = c.content ? dir.write(QStringLiteral("config/internal.json"), c.content)
                                       : dir.filePath(QStringLiteral("config/internal.json"));
        // Only a JSON object whose internal value is the boolean false gives English. A missing
        // file, true, the string "false", an array and non-JSON text all give the Chinese message.
        EXPECT_EQ(RunGuardLinux::alreadyRunningText(QStringLiteral("TAVRO STUDIO"), path),
                  c.english ? QStringLiteral("TAVRO STUDIO is already running.")
                            : QStringLiteral("TAVRO STUDIO 已在运行中，请勿重复启动。"))
            << (c.content ? c.content : "(no file)");
    }
}

TEST(RunGuard, MessageBoxShowsTitleAndText)
{
    QQmlEngine engine;
    // The test owns the returned window, so it is deleted when the test ends.
    std::unique_ptr<QQuickWindow> box(
        RunGuardLinux::createMessageBox(engine, QStringLiteral("TAVRO STUDIO"), QStringLiteral("<b>already</b>")));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title(), QStringLiteral("TAVRO STUDIO"));
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->flags().testFlag(Qt::WindowStaysOnTopHint));
    // The label is found by its objectName, messageText.
    QObject *text = box->findChild<QObject *>(QStringLiteral("messageText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("<b>already</b>"));
    // With Qt::PlainText, the bold tags are expected back as literal characters in the text
    // property.
    EXPECT_EQ(text->property("textFormat").toInt(), 0); // plain text
}
