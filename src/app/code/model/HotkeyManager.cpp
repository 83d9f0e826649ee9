/*
 * Builds twenty hotkey objects from a fixed row table, where each row holds a settings key, a
 * short name, a default key and a log line. It keeps them in three sets: generic rows 0-3, PTZ
 * device rows 4-17 and non-PTZ rows 18-19. load reads the on/off switch and each row's key from
 * QSettings, builds the sets and registers them when hotkeys are on. The operations change keys,
 * mode or switch, write the change to the store, then release and register again. Each hotkey's
 * callback comes back to activateRow, which turns its row number into a signal.
 */
#include "HotkeyManager.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/hotkey/DeviceHotkey.h"
#include "app/code/model/hotkey/GenericHotkey.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QKeySequence>
#include <QWindow>

#include <atomic>

namespace {

// One row of the fixed table. Its index is the row number that the per-row arrays and activateRow
// all use.
struct HotkeyRow
{
    const char *settingsKey;
    const char *shortName;
    const char *defaultSuffix;
    const char *logText;
};

// Rows 0-3 the generic set, 4-17 the PTZ device set, 18-19 the non-PTZ set.
constexpr HotkeyRow kRows[] = {
    {"hotKeySwitch_1", "Switch1", "1", "Switched to Device 1"},
    {"hotKeySwitch_2", "Switch2", "2", "Switched to Device 2"},
    {"hotKeySwitch_3", "Switch3", "3", "Switched to Device 3"},
    {"hotKeySwitch_4", "Switch4", "4", "Switched to Device 4"},
    {"hotKeyAi", "AiTrace", "T", "ai"},
    {"hotKeyBoard", "WhiteBoard", "W", "hotKeyBoard"},
    {"hotKeyDesk", "HighAngleShot", "D", "hotKeyDesk"},
    {"hotKeyTripodUp", "Up", "Up", "hotKeyTripodUp"},
    {"hotKeyTripodDown", "Down", "Down", "hotKeyTripodDown"},
    {"hotKeyTripodLeft", "Left", "Left", "hotKeyTripodLeft"},
    {"hotKeyTripodRight", "Right", "Right", "hotKeyTripodRight"},
    {"hotKeyTripodCenter", "Center", "Z", "hotKeyTripodCenter"},
    {"hotKeyLarge", "Large", "=", "hotKeyLarge"},
    {"hotKeyReduce", "Reduce", "-", "hotKeyReduce"},
    {"hotKeySetPosition_1", "SettingPosition1", "1", "hotKeySetPosition_1"},
    {"hotKeySetPosition_2", "SettingPosition2", "2", "hotKeySetPosition_2"},
    {"hotKeySetPosition_3", "SettingPosition3", "3", "hotKeySetPosition_3"},
    {"hotKeyInitPosition", "InitPosition", "4", "hotKeyInitPosition"},
    {"hotKeyLargeNoCp", "Large", "=", "hotKeyLarge"},
    {"hotKeyReduceNoCp", "Reduce", "-", "hotKeyReduce"},
};

// Inclusive ranges into kRows; createRows walks from first through last.
constexpr int kGenericFirst = 0;
constexpr int kGenericLast = 3;
constexpr int kCpFirst = 4;
constexpr int kCpLast = 17;
constexpr int kNoCpFirst = 18;
constexpr int kNoCpLast = 19;
// The zoom rows of the PTZ device set, which clearing keeps.
constexpr int kCpZoomIn = 12;
constexpr int kCpZoomOut = 13;

// Where the key sits in a sequence's text: after Ctrl and Alt in the
// generic set, after Alt in the device sets.
constexpr int kGenericKeyPiece = 2;
constexpr int kDeviceKeyPiece = 1;

const QString kGenericPrefix = QStringLiteral("Ctrl+Alt+");
const QString kDevicePrefix = QStringLiteral("Alt+");

} // namespace

namespace {

std::atomic<HotkeyManager *> madeManager{nullptr};

} // namespace

HotkeyManager *HotkeyManager::getInstance()
{
    static HotkeyManager instance;
    // Stored on every call, not only the first, so existingInstance sees the instance once any
    // getInstance has returned. The release store pairs with the acquire load below.
    madeManager.store(&instance, std::memory_order_release);
    return &instance;
}

HotkeyManager *HotkeyManager::existingInstance()
{
    // Null until getInstance has been called at least once.
    return madeManager.load(std::memory_order_acquire);
}

void HotkeyManager::flushPendingSave()
{
    m_settings.sync();
}

HotkeyManager::HotkeyManager()
    : QObject(nullptr)
    , m_settings(QStringLiteral("tavro"), QStringLiteral("tavro_app_studio"))
{
    // Keeps the table and the per-row arrays the same length.
    static_assert(std::size(kRows) == kRowCount);
    for (int row = 0; row < kRowCount; ++row) {
        m_settingsKeys[row] = QLatin1String(kRows[row].settingsKey);
        m_defaultSuffixes[row] = QString::fromLatin1(kRows[row].defaultSuffix);
        // Row 0 gets "Ctrl+Alt+", so its default text is "Ctrl+Alt+1"; row 7 gets "Alt+", giving
        // "Alt+Up".
        m_prefixes[row] = row <= kGenericLast ? kGenericPrefix : kDevicePrefix;
    }

    VXGlobalSignalSlot *hub = VXGlobalSignalSlot::getInstance();
    connect(hub, &VXGlobalSignalSlot::sigToogleHotKeyOpen, this, &HotkeyManager::onToggleHotkeyOpen);
    connect(hub, &VXGlobalSignalSlot::sigHotkeyRefreshActivedWin, this, &HotkeyManager::onRefreshActiveWindow);
    load();
}

void HotkeyManager::load()
{
    m_hotkeyOpen = m_settings.value(QStringLiteral("isHotkeyOpen"), false).toBool();
    emit sigHotketOpenStatus(m_hotkeyOpen);
    // A stored global mode does not carry over to a new start.
    m_globalUsed = false;
    emit sigGlobalUsed(false);

    for (int row = 0; row < kRowCount; ++row)
        m_suffixes[row] = m_settings.value(m_settingsKeys[row], m_defaultSuffixes[row]).toString();

    createGenericHotkeys();
    createCpDeviceHotkeys();
    createNoCpDeviceHotkeys();
    // The sets are built even while off, so the lists are filled for readers while nothing is
    // registered.
    if (m_hotkeyOpen)
        registerAllHotkeys();
    emit sigInitHotkey();
}

void HotkeyManager::reload()
{
    // Deletes the old objects first: load appends to the lists, so without this each reload would
    // add twenty more.
    clearAllHotkeys();
    // Re-reads the store, so load sees changes written to it from elsewhere.
    m_settings.sync();
    load();
}

HotkeyManager::~HotkeyManager()
{
    // At process exit the application object, and with it the windows the
    // shortcuts hang on, is already gone: nothing is left to release then.
    if (QCoreApplication::instance())
        clearAllHotkeys();
}

// --- building the sets

QKeySequence HotkeyManager::sequenceOf(int row) const
{
    // Parses prefix plus suffix as native text. An empty suffix leaves only the prefix, such as
    // "Alt+".
    return QKeySequence(m_prefixes[row] + m_suffixes[row], QKeySequence::NativeText);
}

template<typename Hotkey>
void HotkeyManager::createRows(int first, int last, QList<HotkeyBase *> &set)
{
    for (int row = first; row <= last; ++row) {
        // Each lambda captures its own row, and the list owns each object until clearAllHotkeys
        // deletes it. Rows are appended in order, so a list index plus the set's first row gives
        // the row back.
        set.append(new Hotkey(m_settingsKeys[row], kRows[row].shortName, sequenceOf(row), m_prefixes[row],
                              [this, row] { activateRow(row); }, nullptr));
    }
}

void HotkeyManager::createGenericHotkeys()
{
    createRows<GenericHotkey>(kGenericFirst, kGenericLast, m_genericHotkeys);
}

void HotkeyManager::createCpDeviceHotkeys()
{
    createRows<DeviceHotkey>(kCpFirst, kCpLast, m_cpDeviceHotkeys);
}

void HotkeyManager::createNoCpDeviceHotkeys()
{
    createRows<DeviceHotkey>(kNoCpFirst, kNoCpLast, m_noCpDeviceHotkeys);
}

void HotkeyManager::activateRow(int row)
{
    qDebug() << kRows[row].logText;
    switch (row) {
    case 0:
    case 1:
    case 2:
    case 3:
        // Rows 0-3 become device numbers 1-4.
        emit sigSwitchDevice(row + 1);
        break;
    case 4:
        emit sigAi();
        break;
    case 5:
        emit sigBoard();
        break;
    case 6:
        emit sigDesk();
        break;
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
        // Rows 7-11 become CloudPlatformDirect values 0-4; for example, row 9 gives 2.
        emit sigTripodMove(CloudPlatformDirect(row - 7));
        break;
    // The zoom-in rows ask the receiver to step the zoom up with sigReduce,
    // the zoom-out rows with sigLarge: the controller pairs them that way.
    case 12:
    case 18:
        emit sigReduce();
        break;
    case 13:
    case 19:
        emit sigLarge();
        break;
    case 14:
    case 15:
    case 16:
        // Rows 14-16 give 1-3, that is Preset1 to Preset3; row 15 gives Preset2.
        emit sigPosition(PosButtonId(row - 13));
        break;
    case 17:
        emit sigPosition(PosButtonId::Initial);
        break;
    default:
        break;
    }
}

// --- registration

QString HotkeyManager::keyPart(const HotkeyBase *hotkey, int piece) const
{
    // PortableText keeps the modifier names fixed, so each piece index holds. "Ctrl+Alt+1" splits
    // into Ctrl, Alt and 1, so piece 2 is "1". An empty sequence yields one empty piece, so any
    // piece past 0 comes back empty.
    const QStringList pieces =
        hotkey->keySequence().toString(QKeySequence::PortableText).split(m_separator, Qt::KeepEmptyParts);
    return piece < pieces.size() ? pieces.at(piece) : QString();
}

template<typename Step>
void HotkeyManager::forEachRegistrable(Step step)
{
    // The non-PTZ set is left out. The generic set's key sits at piece 2 and the device set's at
    // piece 1.
    const struct
    {
        const QList<HotkeyBase *> &set;
        int keyPiece;
    } sets[] = {{m_genericHotkeys, kGenericKeyPiece}, {m_cpDeviceHotkeys, kDeviceKeyPiece}};
    for (const auto &entry : sets) {
        for (HotkeyBase *hotkey : entry.set) {
            // No key, or "+" as the key ("Alt++" cuts into empty pieces).
            if (!keyPart(hotkey, entry.keyPiece).isEmpty())
                step(hotkey);
        }
    }
}

void HotkeyManager::registerInMode(HotkeyBase *hotkey)
{
    // Global mode registers the key system-wide. Otherwise the shortcut is tied to the first
    // visible window, which is null when no window is visible.
    if (m_globalUsed)
        hotkey->registerHotkey();
    else
        hotkey->registerShortcut(firstVisibleTopLevelWindow());
}

void HotkeyManager::registerAllHotkeys()
{
    forEachRegistrable([this](HotkeyBase *hotkey) { registerInMode(hotkey); });
}

void HotkeyManager::unregisterAllHotkeys()
{
    forEachRegistrable([](HotkeyBase *hotkey) {
        // Both releases are called whatever the current mode is, since a hotkey may have been
        // registered under the other mode.
        hotkey->unregisterHotkey();
        hotkey->unregisterShortcut();
    });
}

void HotkeyManager::clearAllHotkeys()
{
    for (QList<HotkeyBase *> *set : {&m_genericHotkeys, &m_cpDeviceHotkeys, &m_noCpDeviceHotkeys}) {
        // Relies on each hotkey releasing what it holds when deleted. The lists then stay empty
        // until the create functions run again.
        qDeleteAll(*set);
        set->clear();
    }
}

QWindow *HotkeyManager::firstVisibleTopLevelWindow()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    // Takes the first visible window in the order QGuiApplication lists them, which need not be
    // the active one.
    for (QWindow *window : windows) {
        if (window->isVisible())
            return window;
    }
    return nullptr;
}

// --- operations

void HotkeyManager::setHotkey(QString key, QString suffix)
{
    for (int index = 0; index < m_cpDeviceHotkeys.size(); ++index) {
        auto *hotkey = qobject_cast<DeviceHotkey *>(m_cpDeviceHotkeys.at(index));
        // Only the PTZ device set is searched. A key that matches no hotkey changes and stores
        // nothing.
        if (!hotkey || hotkey->name() != key)
            continue;
        // The table follows, so that a later rebuild keeps the new key.
        const int row = kCpFirst + index;
        m_suffixes[row] = suffix;
        // An empty suffix gives an empty sequence, not a bare prefix.
        hotkey->setKeySequence(suffix.isEmpty()
                                   ? QKeySequence()
                                   : QKeySequence(hotkey->prefix() + suffix, QKeySequence::NativeText));
        m_settings.setValue(key, suffix);
        // Released before registering again, so the old key is not held alongside the new one.
        hotkey->unregisterHotkey();
        hotkey->unregisterShortcut();
        // The same test as the whole sets': "+" gives no key part, and a
        // shortcut made for it could never be released by switching off.
        if (m_hotkeyOpen && !keyPart(hotkey, kDeviceKeyPiece).isEmpty())
            registerInMode(hotkey);
        return;
    }
}

bool HotkeyManager::isHotkeyConflict(QString key, QString suffix)
{
    // An empty key never conflicts, so several rows can be blank at once.
    if (suffix.isEmpty())
        return false;
    // Compares the suffix with each device hotkey's current key part. The hotkey named by key is
    // skipped, so re-entering a row's own key is allowed.
    for (const HotkeyBase *hotkey : std::as_const(m_cpDeviceHotkeys)) {
        // Case-sensitive: "w" is no conflict with "W".
        if (keyPart(hotkey, kDeviceKeyPiece) == suffix && hotkey->name() != key)
            return true;
    }
    return false;
}

void HotkeyManager::restoreDefaultHotkeys()
{
    // While off, nothing changes, either in memory or in the store.
    if (!m_hotkeyOpen)
        return;
    // Releases everything before deleting, then writes all twenty defaults to the store, including
    // rows that were never changed.
    unregisterAllHotkeys();
    clearAllHotkeys();
    m_suffixes = m_defaultSuffixes;
    for (int row = 0; row < kRowCount; ++row)
        m_settings.setValue(m_settingsKeys[row], m_defaultSuffixes[row]);
    createGenericHotkeys();
    createCpDeviceHotkeys();
    createNoCpDeviceHotkeys();
    registerAllHotkeys();
    emit sigInitHotkey();
}

void HotkeyManager::clearCpDeviceHotkeys()
{
    // All three sets are rebuilt, not only the PTZ set, because clearAllHotkeys empties every
    // list.
    clearAllHotkeys();
    for (int row = kCpFirst; row <= kCpLast; ++row) {
        // Rows 12 and 13, the zoom keys, keep their keys; rows 4-11 and 14-17 are blanked.
        if (row == kCpZoomIn || row == kCpZoomOut)
            continue;
        m_suffixes[row].clear();
        m_settings.setValue(m_settingsKeys[row], QString());
    }
    createGenericHotkeys();
    createCpDeviceHotkeys();
    createNoCpDeviceHotkeys();
    // Nothing is registered here, even while hotkeys are on.
    emit sigInitHotkey();
}

void HotkeyManager::setGlobalUsed(bool global)
{
    m_globalUsed = global;
    // Stored, although load sets global mode back to false on each start.
    m_settings.setValue(QStringLiteral("isGlobalUsed"), global);
    unregisterAllHotkeys();
    // Registers again whether or not hotkeys are switched on.
    registerAllHotkeys();
}

void HotkeyManager::onToggleHotkeyOpen(bool open)
{
    m_hotkeyOpen = open;
    if (open) {
        // Switching on means application shortcuts: system-wide grabs held
        // from before would keep taking these keys from other programs.
        unregisterAllHotkeys();
        m_globalUsed = false;
        registerAllHotkeys();
    } else {
        unregisterAllHotkeys();
        m_globalUsed = false;
        // Only switching off writes the stored global flag; switching on leaves it as it was.
        m_settings.setValue(QStringLiteral("isGlobalUsed"), false);
    }
    m_settings.setValue(QStringLiteral("isHotkeyOpen"), open);
    emit sigHotketOpen(open);
}

void HotkeyManager::onRefreshActiveWindow()
{
    if (!m_hotkeyOpen)
        return;
    // Release, then register, so the shortcuts move to the window that is now first visible.
    unregisterAllHotkeys();
    registerAllHotkeys();
}
