// The hotkey manager on the real settings store (in the test's private
// configuration folder) and the offscreen platform: application shortcuts
// on a window of the test, key presses sent to it. Each test starts from an
// empty store, and the manager reads what the test prefilled as a new start
// would, also when the tests share one process.

#include "HotkeyTestSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/language/AppTranslator.h"
#include "app/code/model/VXModelManager.h"
#include "app/code/model/hotkey/DeviceHotkey.h"
#include "app/code/model/hotkey/GenericHotkey.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using hotkey_test::Actions;
using hotkey_test::FrontWindow;
using hotkey_test::kitObjects;
using hotkey_test::store;

namespace {

// Rows 0-17 with their default sequences: what switching on registers.
const QStringList kRegisteredDefaults = [] {
    QStringList sequences = {"Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3", "Ctrl+Alt+4", "Alt+T", "Alt+W",
                             "Alt+D",      "Alt+Up",     "Alt+Down",   "Alt+Left",   "Alt+Right", "Alt+Z",
                             "Alt+=",      "Alt+-",      "Alt+1",      "Alt+2",      "Alt+3",     "Alt+4"};
    // Sorted so it compares equal with front.shortcuts(); by character order "Alt+-" comes before
    // "Alt+1", and every "Ctrl+Alt+" entry comes after all the "Alt+" ones.
    sequences.sort();
    return sequences;
}();

// PortableText gives the English modifier names, so the result compares against the literals in
// the tests; a row with no key gives an empty string, as the cleared rows show.
QStringList sequencesOf(const QList<HotkeyBase *> &hotkeys)
{
    QStringList sequences;
    for (const HotkeyBase *hotkey : hotkeys)
        sequences << hotkey->keySequence().toString(QKeySequence::PortableText);
    return sequences;
}

// Joins each name and short name with a slash, e.g. "hotKeySwitch_1/Switch1", so one comparison
// checks both.
QStringList namesOf(const QList<HotkeyBase *> &hotkeys)
{
    QStringList names;
    for (const HotkeyBase *hotkey : hotkeys)
        names << hotkey->name() + QLatin1Char('/') + QLatin1String(hotkey->shortName());
    return names;
}

// The manager as a new start makes it from the store: read again on the
// first call of each test but the process's first.
HotkeyManager *manager()
{
    // Remembers which running test last loaded the manager, compared by the TestInfo pointer gtest
    // gives that test.
    static const ::testing::TestInfo *loadedFor = nullptr;
    const ::testing::TestInfo *current = ::testing::UnitTest::GetInstance()->current_test_info();
    HotkeyManager *hotkeys = HotkeyManager::getInstance();
    if (loadedFor != current) {
        // The process's first test uses the instance as getInstance returns it; later calls within
        // the same test return it untouched, so what the test changes survives.
        if (loadedFor)
            hotkeys->reload();
        loadedFor = current;
    }
    return hotkeys;
}

class HotkeyManagerTest : public ::testing::Test
{
protected:
    // Clearing here comes before the test's first manager() call, so the reload reads only what
    // the test itself stores.
    void SetUp() override { store()->clear(); }
};

} // namespace

TEST_F(HotkeyManagerTest, FirstStartIsOffWithTheDefaultsAndSwitchingOnRegistersEighteenShortcuts)
{
    // The window exists before the manager is loaded, so a registration at load would land on it;
    // with the switch off nothing is registered.
    FrontWindow front;
    HotkeyManager *hotkeys = manager();
    ASSERT_EQ(VXModelManager::getInstance()->getHotkeyManager(), hotkeys);

    EXPECT_TRUE(front.shortcuts().isEmpty());
    EXPECT_EQ(sequencesOf(hotkeys->genericHotkeys()),
              (QStringList{"Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3", "Ctrl+Alt+4"}));
    EXPECT_EQ(sequencesOf(hotkeys->cpDeviceHotkeys()),
              (QStringList{"Alt+T", "Alt+W", "Alt+D", "Alt+Up", "Alt+Down", "Alt+Left", "Alt+Right", "Alt+Z",
                           "Alt+=", "Alt+-", "Alt+1", "Alt+2", "Alt+3", "Alt+4"}));
    EXPECT_EQ(sequencesOf(hotkeys->noCpDeviceHotkeys()), (QStringList{"Alt+=", "Alt+-"}));
    EXPECT_EQ(namesOf(hotkeys->genericHotkeys()).first(), "hotKeySwitch_1/Switch1");
    EXPECT_EQ(namesOf(hotkeys->cpDeviceHotkeys()).at(10), "hotKeySetPosition_1/SettingPosition1");
    EXPECT_EQ(namesOf(hotkeys->noCpDeviceHotkeys()), (QStringList{"hotKeyLargeNoCp/Large", "hotKeyReduceNoCp/Reduce"}));
    EXPECT_EQ(hotkeys->genericHotkeys().first()->prefix(), "Ctrl+Alt+");
    EXPECT_EQ(hotkeys->noCpDeviceHotkeys().first()->prefix(), "Alt+");
    EXPECT_TRUE(qobject_cast<GenericHotkey *>(hotkeys->genericHotkeys().first()));
    EXPECT_TRUE(qobject_cast<DeviceHotkey *>(hotkeys->noCpDeviceHotkeys().first()));
    // Loading the defaults writes nothing into the store.
    EXPECT_TRUE(store()->allKeys().isEmpty());

    QSignalSpy opened(hotkeys, &HotkeyManager::sigHotketOpen);
    // Switching on through the global signal registers the eighteen generic and PTZ rows as
    // application shortcuts, none through the kit, stores the switch and reports it once through
    // sigHotketOpen(true).
    emit VXGlobalSignalSlot::getInstance()->sigToogleHotKeyOpen(true);
    EXPECT_EQ(front.shortcuts(), kRegisteredDefaults);
    EXPECT_EQ(kitObjects(hotkeys->cpDeviceHotkeys()), 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().first().toBool());
    EXPECT_TRUE(store()->value("isHotkeyOpen").toBool());
}

// One press per registered row, and the two non-PTZ rows that share the
// zoom rows' keys and must not make them ambiguous.
TEST_F(HotkeyManagerTest, EachRowEmitsItsSignal)
{
    store()->setValue("isHotkeyOpen", true);
    FrontWindow front;
    Actions actions(manager());
    // Eighteen shortcuts: the four generic rows and the fourteen PTZ rows.
    ASSERT_EQ(front.shortcuts().size(), 18);

    const struct
    {
        const char *sequence;
        QStringList expected;
    } rows[] = {
        {"Ctrl+Alt+1", {"switch 1"}},  {"Ctrl+Alt+2", {"switch 2"}}, {"Ctrl+Alt+3", {"switch 3"}},
        {"Ctrl+Alt+4", {"switch 4"}},  {"Alt+T", {"ai"}},             {"Alt+W", {"board"}},
        {"Alt+D", {"desk"}},           {"Alt+Up", {"tripod 0"}},      {"Alt+Down", {"tripod 1"}},
        {"Alt+Left", {"tripod 2"}},    {"Alt+Right", {"tripod 3"}},   {"Alt+Z", {"tripod 4"}},
        // Zoom in asks for the step up through sigReduce, zoom out through
        // sigLarge.
        {"Alt+=", {"reduce"}},         {"Alt+-", {"large"}},          {"Alt+1", {"position 1"}},
        {"Alt+2", {"position 2"}},     {"Alt+3", {"position 3"}},     {"Alt+4", {"position 0"}},
        {"Alt+Q", {}},
    };
    // Alt+4 is the initial-position row, which reports as position 0; Alt+Q belongs to no row, so
    // its expected list is empty.
    for (const auto &row : rows)
        EXPECT_EQ(actions.after(front.window, QKeySequence(QString::fromLatin1(row.sequence))), row.expected)
            << row.sequence;
}

// Without a window at start nothing can carry the shortcuts; the refresh
// the start-up sends once the main window shows registers them.
TEST_F(HotkeyManagerTest, StoredOnWithoutAWindowRegistersOnTheRefresh)
{
    store()->setValue("isHotkeyOpen", true);
    // manager() runs before the FrontWindow exists, so the reload finds no window to carry the
    // shortcuts although the store says on; the spy records any sigInitHotkey from here on.
    QSignalSpy initialised(manager(), &HotkeyManager::sigInitHotkey);
    FrontWindow front;
    Actions actions(manager());
    EXPECT_TRUE(front.shortcuts().isEmpty());
    EXPECT_TRUE(actions.after(front.window, QKeySequence("Ctrl+Alt+3")).isEmpty());

    // The refresh registers all eighteen rows on the front window, now the focus window.
    emit VXGlobalSignalSlot::getInstance()->sigHotkeyRefreshActivedWin();
    EXPECT_EQ(front.shortcuts(), kRegisteredDefaults);
    EXPECT_EQ(actions.after(front.window, QKeySequence("Ctrl+Alt+3")), QStringList{"switch 3"});

    // Switching off removes the shortcuts and writes false for both flags; the default of true
    // passed to value() makes the second check fail if isGlobalUsed were left unwritten.
    emit VXGlobalSignalSlot::getInstance()->sigToogleHotKeyOpen(false);
    EXPECT_TRUE(front.shortcuts().isEmpty());
    EXPECT_FALSE(store()->value("isHotkeyOpen").toBool());
    EXPECT_FALSE(store()->value("isGlobalUsed", true).toBool());
    // Off: the refresh registers nothing.
    emit VXGlobalSignalSlot::getInstance()->sigHotkeyRefreshActivedWin();
    EXPECT_TRUE(front.shortcuts().isEmpty());
    // None of the steps above emits sigInitHotkey.
    EXPECT_EQ(initialised.size(), 0);
}

TEST_F(HotkeyManagerTest, GlobalModeIsNotCarriedOverAndSwitchingOnFallsBackToShortcuts)
{
    store()->setValue("isHotkeyOpen", true);
    store()->setValue("isGlobalUsed", true);
    FrontWindow front;
    HotkeyManager *hotkeys = manager();
    // The stored global flag is not applied at load: shortcuts are registered and no kit object
    // exists.
    EXPECT_EQ(front.shortcuts(), kRegisteredDefaults);
    EXPECT_EQ(kitObjects(hotkeys->genericHotkeys()) + kitObjects(hotkeys->cpDeviceHotkeys()), 0);

    // Global mode moves the generic and PTZ rows to the kit, 4 plus 14 objects, leaves the non-PTZ
    // rows out and stores the flag; the kit objects stay although the backend refuses them.
    hotkeys->setGlobalUsed(true);
    EXPECT_TRUE(front.shortcuts().isEmpty());
    EXPECT_EQ(kitObjects(hotkeys->genericHotkeys()), 4);
    EXPECT_EQ(kitObjects(hotkeys->cpDeviceHotkeys()), 14);
    EXPECT_EQ(kitObjects(hotkeys->noCpDeviceHotkeys()), 0);
    EXPECT_TRUE(store()->value("isGlobalUsed").toBool());

    // Switching on means application shortcuts, and the system-wide
    // registrations go.
    hotkeys->onToggleHotkeyOpen(true);
    EXPECT_EQ(front.shortcuts(), kRegisteredDefaults);
    EXPECT_EQ(kitObjects(hotkeys->genericHotkeys()) + kitObjects(hotkeys->cpDeviceHotkeys()), 0);

    // Global mode is chosen whatever the switch says.
    hotkeys->onToggleHotkeyOpen(false);
    hotkeys->setGlobalUsed(true);
    EXPECT_EQ(kitObjects(hotkeys->cpDeviceHotkeys()), 14);
    // Switching off while global releases the kit objects and stores false for the flag.
    hotkeys->onToggleHotkeyOpen(false);
    EXPECT_EQ(kitObjects(hotkeys->cpDeviceHotkeys()), 0);
    EXPECT_FALSE(store()->value("isGlobalUsed").toBool());
}

TEST_F(HotkeyManagerTest, SetHotkeyChangesOnlyPtzDeviceRowsAndSkipsRowsWithoutAKey)
{
    store()->setValue("isHotkeyOpen", true);
    // Stored at start: a desk row with "+" and a non-PTZ row on a free key.
    store()->setValue("hotKeyDesk", "+");
    store()->setValue("hotKeyLargeNoCp", "Q");
    FrontWindow front;
    HotkeyManager *hotkeys = manager();
    // The explicit refresh registers on the front window; the desk row's "Alt++" is left out,
    // giving 17.
    hotkeys->onRefreshActiveWindow();
    Actions actions(hotkeys);
    EXPECT_EQ(front.shortcuts().size(), 17);
    EXPECT_FALSE(front.shortcuts().contains("Alt++"));
    // "Alt+Q" is the non-PTZ row's, which is never registered.
    EXPECT_EQ(sequencesOf(hotkeys->noCpDeviceHotkeys()).first(), "Alt+Q");
    EXPECT_TRUE(actions.after(front.window, QKeySequence("Alt+Q")).isEmpty());

    // An empty suffix is stored as given and the row loses its shortcut.
    hotkeys->setHotkey("hotKeyAi", "");
    EXPECT_EQ(store()->value("hotKeyAi").toString(), "");
    EXPECT_FALSE(front.shortcuts().contains("Alt+T"));
    EXPECT_TRUE(actions.after(front.window, QKeySequence("Alt+T")).isEmpty());

    // Alt+Q now runs the ai row; the non-PTZ row on the same key stays unregistered, so the press
    // is not ambiguous.
    hotkeys->setHotkey("hotKeyAi", "Q");
    EXPECT_EQ(store()->value("hotKeyAi").toString(), "Q");
    EXPECT_EQ(actions.after(front.window, QKeySequence("Alt+Q")), QStringList{"ai"});

    // "+" is stored, and the board row loses Alt+W without gaining a shortcut, as the desk row did
    // at start.
    hotkeys->setHotkey("hotKeyBoard", "+");
    EXPECT_EQ(store()->value("hotKeyBoard").toString(), "+");
    EXPECT_TRUE(actions.after(front.window, QKeySequence("Alt+W")).isEmpty());

    // The generic and the non-PTZ rows are out of its reach.
    hotkeys->setHotkey("hotKeySwitch_1", "9");
    hotkeys->setHotkey("hotKeyReduceNoCp", "9");
    EXPECT_FALSE(store()->contains("hotKeySwitch_1"));
    EXPECT_FALSE(store()->contains("hotKeyReduceNoCp"));
    EXPECT_EQ(actions.after(front.window, QKeySequence("Ctrl+Alt+1")), QStringList{"switch 1"});
    // The count goes 17 at start, 16 with ai blank, 17 with ai on Q and 16 once board takes "+";
    // the two refused calls leave it there.
    EXPECT_EQ(front.shortcuts().size(), 16);

    // Off: stored and set, not registered.
    hotkeys->onToggleHotkeyOpen(false);
    // With the switch off, setHotkey still stores the key but registers nothing.
    hotkeys->setHotkey("hotKeyDesk", "D");
    EXPECT_EQ(store()->value("hotKeyDesk").toString(), "D");
    EXPECT_TRUE(front.shortcuts().isEmpty());
}

TEST_F(HotkeyManagerTest, ConflictsAreLookedForAmongOtherPtzDeviceRows)
{
    const struct
    {
        const char *key;
        const char *suffix;
        bool conflict;
    } cases[] = {
        {"hotKeyAi", "W", true},         // hotKeyBoard has it
        {"hotKeyBoard", "W", false},     // its own
        {"hotKeyAi", "", false},         // no key never conflicts
        {"hotKeyAi", "w", false},        // case counts
        {"hotKeySwitch_1", "1", true},   // hotKeySetPosition_1 (Alt+1)
        {"hotKeyAi", "Up", true},        // hotKeyTripodUp
        {"hotKeyLargeNoCp", "-", true},  // hotKeyReduce; the non-PTZ rows are not searched
        {"hotKeyAi", "Q", false},
    };
    for (const auto &test : cases) {
        // The store is empty here, so every row has its default; the cases show that the row's own
        // key, an empty suffix, and a suffix differing only in case find no conflict, and that the
        // non-PTZ rows are not searched.
        EXPECT_EQ(manager()->isHotkeyConflict(test.key, test.suffix), test.conflict)
            << test.key << " " << test.suffix;
    }
}

TEST_F(HotkeyManagerTest, RestoringDefaultsWorksOnlyWhileOn)
{
    store()->setValue("hotKeyAi", "Q");
    store()->setValue("hotKeyReduceNoCp", "K");
    FrontWindow front;
    HotkeyManager *hotkeys = manager();
    QSignalSpy initialised(hotkeys, &HotkeyManager::sigInitHotkey);

    // Nothing is stored for isHotkeyOpen, so the switch is off: restoring changes nothing in the
    // store and emits no sigInitHotkey.
    hotkeys->restoreDefaultHotkeys();
    EXPECT_EQ(store()->allKeys(), (QStringList{"hotKeyAi", "hotKeyReduceNoCp"}));
    EXPECT_EQ(store()->value("hotKeyAi").toString(), "Q");
    EXPECT_EQ(initialised.size(), 0);

    // Once on, restoring writes the defaults into the store, 21 keys, which the twenty rows plus
    // the stored switch account for, and emits sigInitHotkey once.
    hotkeys->onToggleHotkeyOpen(true);
    const QList<HotkeyBase *> before = hotkeys->cpDeviceHotkeys();
    hotkeys->restoreDefaultHotkeys();
    EXPECT_EQ(initialised.size(), 1);
    EXPECT_EQ(store()->value("hotKeyAi").toString(), "T");
    EXPECT_EQ(store()->value("hotKeyReduceNoCp").toString(), "-");
    EXPECT_EQ(store()->value("hotKeyTripodUp").toString(), "Up");
    EXPECT_EQ(store()->allKeys().size(), 21);
    EXPECT_EQ(front.shortcuts(), kRegisteredDefaults);
    EXPECT_EQ(sequencesOf(hotkeys->noCpDeviceHotkeys()), (QStringList{"Alt+=", "Alt+-"}));
    // The PTZ row objects are rebuilt, so a pointer taken before a restore no longer matches.
    EXPECT_NE(hotkeys->cpDeviceHotkeys().first(), before.first());
    Actions actions(hotkeys);
    EXPECT_EQ(actions.after(front.window, QKeySequence("Alt+T")), QStringList{"ai"});
}

TEST_F(HotkeyManagerTest, ClearingBlanksThePtzOnlyRowsAndKeepsAChangedZoomKey)
{
    store()->setValue("isHotkeyOpen", true);
    FrontWindow front;
    HotkeyManager *hotkeys = manager();
    hotkeys->onRefreshActiveWindow();
    QSignalSpy initialised(hotkeys, &HotkeyManager::sigInitHotkey);
    // The zoom row gets a changed key before the clear.
    hotkeys->setHotkey("hotKeyLarge", "K");

    // Clearing blanks twelve PTZ rows in the store and leaves the generic and non-PTZ rows alone;
    // the changed zoom row keeps K, the unchanged one keeps its default without being stored, and
    // sigInitHotkey fires once.
    hotkeys->clearCpDeviceHotkeys();
    EXPECT_EQ(initialised.size(), 1);
    EXPECT_EQ(sequencesOf(hotkeys->genericHotkeys()),
              (QStringList{"Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3", "Ctrl+Alt+4"}));
    EXPECT_EQ(sequencesOf(hotkeys->cpDeviceHotkeys()),
              (QStringList{"", "", "", "", "", "", "", "", "Alt+K", "Alt+-", "", "", "", ""}));
    EXPECT_EQ(sequencesOf(hotkeys->noCpDeviceHotkeys()), (QStringList{"Alt+=", "Alt+-"}));
    for (const char *key : {"hotKeyAi", "hotKeyBoard", "hotKeyDesk", "hotKeyTripodUp", "hotKeyTripodDown",
                            "hotKeyTripodLeft", "hotKeyTripodRight", "hotKeyTripodCenter", "hotKeySetPosition_1",
                            "hotKeySetPosition_2", "hotKeySetPosition_3", "hotKeyInitPosition"}) {
        EXPECT_TRUE(store()->contains(key)) << key;
        EXPECT_EQ(store()->value(key).toString(), "") << key;
    }
    EXPECT_EQ(store()->value("hotKeyLarge").toString(), "K");
    EXPECT_FALSE(store()->contains("hotKeyReduce"));
    // Nothing is registered until the next registering operation.
    EXPECT_TRUE(front.shortcuts().isEmpty());

    // The refresh registers what is left: the four generic rows and the two zoom rows, sorted.
    hotkeys->onRefreshActiveWindow();
    EXPECT_EQ(front.shortcuts(),
              (QStringList{"Alt+-", "Alt+K", "Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3", "Ctrl+Alt+4"}));
}

// The short names are the keys of the labels a settings page shows.
TEST_F(HotkeyManagerTest, ShortNamesAreTheLabelKeysOfTheTranslations)
{
    // Each short name is looked up in the TAVROSTUDIO context of this translation file, so a short
    // name with no entry there would not give its label.
    AppTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/res2/data/language/TAVROSTUDIO_en_US.qm")));
    HotkeyManager *hotkeys = manager();
    // The labels follow the order generic, PTZ, non-PTZ, so the last two repeat "Zoom in" and
    // "Zoom out" for the non-PTZ rows.
    const QList<HotkeyBase *> all = hotkeys->genericHotkeys() + hotkeys->cpDeviceHotkeys() + hotkeys->noCpDeviceHotkeys();
    QStringList labels;
    for (const HotkeyBase *hotkey : all)
        labels << english.translate("TAVROSTUDIO", hotkey->shortName());
    EXPECT_EQ(labels, (QStringList{"Switch device 1", "Switch device 2", "Switch device 3", "Switch device 4",
                                   "AI tracking mode", "Whiteboard mode", "Deskview mode", "The pan-tilt moves up",
                                   "The pan-tilt moves down", "The pan-tilt moves left", "The pan-tilt moves right",
                                   "The pan-tilt returns to the center", "Zoom in", "Zoom out", "Preset position 1",
                                   "Preset position 2", "Preset position 3", "Initial position", "Zoom in",
                                   "Zoom out"}));
}
