#pragma once

// The program's keyboard hotkeys: twenty rows of a fixed modifier prefix and
// a changeable key, kept in Qt's settings store, registered as application
// shortcuts or system-wide, each turning its key into one of the signals
// below. The device view controller follows the action signals.
//
// GUI thread only. No QML face: the operations are plain member functions.

#include "app/code/model/device/DeviceCtrlTypes.h" // CloudPlatformDirect

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSettings>
#include <QString>

#include <array>
#include <cstdint>

class HotkeyBase;
class QWindow;

// A position button: the initial position, then the three presets.
enum class PosButtonId : std::uint8_t {
    Initial = 0,
    Preset1 = 1,
    Preset2 = 2,
    Preset3 = 3,
};

class HotkeyManager : public QObject
{
    Q_OBJECT
public:
    // Made on the first call, on the GUI thread; lives until the process
    // exits.
    static HotkeyManager *getInstance();
    // The manager when getInstance has made it; never makes one.
    static HotkeyManager *existingInstance();
    ~HotkeyManager() override;

    // The settings store writes its changes from the event loop a little
    // later: what it still holds is written now. The program ends without
    // destructors, whose write would otherwise catch it: its quit calls this.
    void flushPendingSave();

    HotkeyManager(const HotkeyManager &) = delete;
    HotkeyManager &operator=(const HotkeyManager &) = delete;

    // Register or release the generic and the PTZ device set (the non-PTZ
    // set is never registered): system-wide in global mode, else as
    // application shortcuts on the first visible window. Hotkeys without a
    // key are skipped.
    void registerAllHotkeys();
    void unregisterAllHotkeys();
    // Deletes every hotkey object, which releases what they hold.
    void clearAllHotkeys();
    // The key of one hotkey of the PTZ device set, named by its settings
    // key; "" means none. Stored, and registered again while hotkeys are on.
    void setHotkey(QString key, QString suffix);
    // Whether another hotkey of the PTZ device set already uses `suffix`.
    bool isHotkeyConflict(QString key, QString suffix);
    // Every default back, stored and registered again; nothing while off.
    void restoreDefaultHotkeys();
    // Blanks the PTZ-only rows (all but the zoom rows) in memory and in the
    // store; registers nothing.
    void clearCpDeviceHotkeys();
    // System-wide (true) or application shortcuts (false), registered again
    // whatever the on/off switch says.
    void setGlobalUsed(bool global);
    // Follows the signal hub's switch: on means application shortcuts.
    void onToggleHotkeyOpen(bool open);
    // Registers again on the window now in front, while hotkeys are on.
    void onRefreshActiveWindow();
    // Reads the stored switch and keys again and builds the shortcuts anew,
    // as a new start of the program does.
    void reload();

    QList<HotkeyBase *> genericHotkeys() const { return m_genericHotkeys; }
    QList<HotkeyBase *> cpDeviceHotkeys() const { return m_cpDeviceHotkeys; }
    QList<HotkeyBase *> noCpDeviceHotkeys() const { return m_noCpDeviceHotkeys; }

    // The first visible window of the application; null when none is.
    static QWindow *firstVisibleTopLevelWindow();

signals:
    void sigHotketOpenStatus(bool flag);
    void sigHotketOpen(bool flag);
    void sigShortcutRegister(QString shortName, QString prefixStr, QString suffixStr);
    void sigShortcutOpen();
    void sigShortcutUnRegister();
    void sigSwitchDevice(int deviceNumber);
    void sigAi();
    void sigBoard();
    void sigDesk();
    void sigTripodMove(CloudPlatformDirect direct);
    void sigLarge();
    void sigReduce();
    void sigPosition(PosButtonId index);
    void sigInitHotkey();
    void sigGlobalUsed(bool flag);

private:
    static constexpr int kRowCount = 20;

    HotkeyManager();

    void load();
    void createGenericHotkeys();
    void createCpDeviceHotkeys();
    void createNoCpDeviceHotkeys();
    // Builds rows [first, last] of one set into `set`.
    template<typename Hotkey>
    void createRows(int first, int last, QList<HotkeyBase *> &set);
    QKeySequence sequenceOf(int row) const;
    // Writes the row's log line and emits its signal.
    void activateRow(int row);
    // The key part of a hotkey's sequence: the piece after its prefix;
    // empty when it has none.
    QString keyPart(const HotkeyBase *hotkey, int piece) const;
    // System-wide in global mode, else a shortcut on the first visible
    // window.
    void registerInMode(HotkeyBase *hotkey);
    // Runs `step` on each hotkey of the generic and the PTZ device set that
    // has a key part.
    template<typename Step>
    void forEachRegistrable(Step step);

    QSettings m_settings;
    bool m_hotkeyOpen = false;
    bool m_globalUsed = false;
    std::array<QString, kRowCount> m_prefixes;
    std::array<QString, kRowCount> m_suffixes;
    std::array<QString, kRowCount> m_defaultSuffixes;
    std::array<QString, kRowCount> m_settingsKeys;
    QList<HotkeyBase *> m_genericHotkeys;
    QList<HotkeyBase *> m_cpDeviceHotkeys;
    QList<HotkeyBase *> m_noCpDeviceHotkeys;
    const QString m_separator = QStringLiteral("+");
};

Q_DECLARE_METATYPE(PosButtonId)
