/*
 * Checks the remote key decoder and its registry. A table of raw reports goes through one
 * RemoteInterpretVx, and each case gives the expected return code and what the key and value
 * outputs should hold afterwards. The registry tests start with no factory for the receiver's id
 * pair, call the start-up step, and compare the objects the registry makes. The last test runs in
 * a child process so the registry can be reached after static destruction.
 */
#include "app/code/LifecycleSteps.h"
#include "frameworks/qt/device/usb_device/RemoteInterpret.h"
#include "frameworks/qt/device/usb_device/RemoteInterpretRegistry.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using tavro::test::LogCapture;

// Sentinels are put into the outputs before each call, so a case can show that interpret left the
// key or the value unwritten.
constexpr auto kUntouchedKey = KeyFocus;
constexpr auto kUntouchedVal = static_cast<ValType>(0x55);

// Each int is narrowed to char, so bytes above 0x7F can be written as plain numbers in the tables.
std::vector<char> report(std::initializer_list<int> bytes)
{
    std::vector<char> out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

TEST(RemoteInterpretVx, DecodesOnlyKeyReportsOfTheReceiver)
{
    // Nine meaningful bytes are followed by filler up to 32 bytes, and the case expects the filler
    // to be ignored. Event byte 1 and key byte 14 give ValUp and KeyZoomIn.
    std::vector<char> noisy = report({9, 3, 4, 1, 0x55, 0xAA, 0xFF, 0x01, 14});
    for (int i = 9; i < 32; ++i)
        noisy.push_back(static_cast<char>(0xA5 ^ i));

    struct Case
    {
        const char *name;
        std::vector<char> bytes;
        int result;
        KeyType key;
        ValType val;
    };
    // A fourth byte of 0 gives ValDown, 1 gives ValUp, and 2 to 4 are refused. Key bytes 1 to 22
    // run from KeyRestore to KeyDevice4. A report shorter than nine bytes, or with a different
    // first, second or third byte, returns -1 and writes nothing. An out-of-range key byte still
    // returns 0 and sets the value, but leaves the key as it was.
    const Case cases[] = {
        {"press", report({9, 3, 4, 0, 1, 2, 3, 4, 7}), 0, KeyUp, ValDown},
        {"release", report({9, 3, 4, 1, 0, 0, 0, 0, 7}), 0, KeyUp, ValUp},
        {"first key", report({9, 3, 4, 0, 0, 0, 0, 0, 1}), 0, KeyRestore, ValDown},
        {"last key", report({9, 3, 4, 0, 0, 0, 0, 0, 22}), 0, KeyDevice4, ValDown},
        {"32 bytes with noise", noisy, 0, KeyZoomIn, ValUp},
        {"8 bytes", report({9, 3, 4, 0, 0, 0, 0, 0}), -1, kUntouchedKey, kUntouchedVal},
        {"event 2", report({9, 3, 4, 2, 0, 0, 0, 0, 7}), -1, kUntouchedKey, kUntouchedVal},
        {"command id 3", report({9, 3, 4, 3, 0, 0, 0, 0, 7}), -1, kUntouchedKey, kUntouchedVal},
        {"command id 4", report({9, 3, 4, 4, 0, 0, 0, 0, 7}), -1, kUntouchedKey, kUntouchedVal},
        {"version-1 report id", report({7, 3, 4, 0, 0, 0, 0, 0, 7}), -1, kUntouchedKey, kUntouchedVal},
        {"other module", report({9, 0x23, 4, 0, 0, 0, 0, 0, 7}), -1, kUntouchedKey, kUntouchedVal},
        {"other sub-command", report({9, 3, 5, 0, 0, 0, 0, 0, 7}), -1, kUntouchedKey, kUntouchedVal},
        {"key 0", report({9, 3, 4, 0, 0, 0, 0, 0, 0}), 0, kUntouchedKey, ValDown},
        {"key 23", report({9, 3, 4, 1, 0, 0, 0, 0, 23}), 0, kUntouchedKey, ValUp},
        {"key 0x80", report({9, 3, 4, 0, 0, 0, 0, 0, 0x80}), 0, kUntouchedKey, ValDown},
        {"key 0xFF", report({9, 3, 4, 0, 0, 0, 0, 0, 0xFF}), 0, kUntouchedKey, ValDown},
    };
    // One interpreter serves every case, so each case also shows that nothing from the case before
    // carries over.
    RemoteInterpretVx interpreter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These are reset per case so that an untouched output is told apart from one written by
        // an earlier case.
        KeyType key = kUntouchedKey;
        ValType val = kUntouchedVal;
        EXPECT_EQ(interpreter.interpret(c.bytes.data(), std::uint32_t(c.bytes.size()), key, val), c.result);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(val, c.val);
    }

    KeyType key = kUntouchedKey;
    ValType val = kUntouchedVal;
    // A null buffer is refused even when the length claims 32 bytes, and both outputs stay as
    // preset.
    EXPECT_EQ(interpreter.interpret(nullptr, 32, key, val), -1);
    EXPECT_EQ(key, kUntouchedKey);
    EXPECT_EQ(val, kUntouchedVal);
}

TEST(RemoteInterpretRegistry, StartUpRegistersTheReceiverOnce)
{
    LogCapture log;
    auto &registry = RemoteInterpretRegistry::instance();
    // The registry must hold no factory for this pair yet, so this test relies on nothing earlier
    // in the process having registered one.
    EXPECT_FALSE(registry.createInterpret(0x328F, 0x00DB));

    lifecycle::registerRemoteKeyInterpreter();
    auto first = registry.createInterpret(0x328F, 0x00DB);
    auto second = registry.createInterpret(0x328F, 0x00DB);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Each call runs the factory afresh and yields a distinct object, not a shared one.
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(dynamic_cast<RemoteInterpretVx *>(first.get()));

    // Unknown pairs: nothing, and nothing logged.
    EXPECT_FALSE(registry.createInterpret(0x328F, 0x00DC));
    // The two ids are matched in order, so the swapped pair finds nothing.
    EXPECT_FALSE(registry.createInterpret(0x00DB, 0x328F));
    EXPECT_TRUE(log.entries().isEmpty());

    // A later registration replaces the earlier one; the start-up step does
    // not register again.
    struct Other : RemoteInterpret
    {
        int interpret(const char *, std::uint32_t, KeyType &, ValType &) override { return -1; }
    };
    // Registering the same pair again replaces the start-up factory. The second start-up call must
    // not put it back, which the dynamic_cast to Other checks.
    registry.registerInterpret(0x328F, 0x00DB, [] { return std::unique_ptr<RemoteInterpret>(new Other); });
    lifecycle::registerRemoteKeyInterpreter();
    EXPECT_TRUE(dynamic_cast<Other *>(registry.createInterpret(0x328F, 0x00DB).get()));
}

// This is the exit handler for the death test. When it runs, the registry singleton has already
// been destroyed, and the exit code reports whether creation still yielded an interpreter (1) or
// nothing (3). std::_Exit ends the child at once, so no further exit processing can change that
// code.
void createAfterRegistryDestroyed()
{
    const auto interpreter = RemoteInterpretRegistry::instance().createInterpret(0x328F, 0x00DB);
    std::_Exit(interpreter ? 1 : 3);
}

TEST(RemoteInterpretRegistryDeathTest, CreateAfterExitDestructorGivesNothing)
{
    // The child starts afresh, so the registry below is built after the exit
    // handler is registered and destroyed before it runs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Objects with static storage that are built after an atexit registration are destroyed before
    // that handler runs, which places the handler's call after the registry's destructor. Exit
    // code 2 would mean creation already failed while the registry was alive, and "Create after
    // des" must appear on stderr.
    EXPECT_EXIT(
        {
            std::atexit(createAfterRegistryDestroyed);
            lifecycle::registerRemoteKeyInterpreter();
            if (!RemoteInterpretRegistry::instance().createInterpret(0x328F, 0x00DB))
                std::_Exit(2);
            std::exit(0);
        },
        testing::ExitedWithCode(3), "Create after des");
}

} // namespace
