// System-wide hotkeys on X11: passive key grabs on the root window, made
// on the connection of Qt's xcb platform, whose events pass this filter
// before Qt sees them.

#include "QHotkey_p.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace qhotkey {
namespace {

constexpr xcb_keysym_t kNumLock = 0xff7f;
constexpr xcb_keysym_t kAltL = 0xffe9;
constexpr xcb_keysym_t kAltR = 0xffea;
constexpr xcb_keysym_t kSuperL = 0xffeb;
constexpr xcb_keysym_t kSuperR = 0xffec;

// The X keysym of a Qt key; 0 for a key without one here.
xcb_keysym_t keysymOf(Qt::Key key)
{
    const int code = int(key);
    // Letters are found by their small form, which the first column of the
    // keyboard map holds.
    if (code >= Qt::Key_A && code <= Qt::Key_Z)
        return xcb_keysym_t(code - Qt::Key_A + 'a');
    if (code >= 0xc0 && code <= 0xde && code != 0xd7)
        return xcb_keysym_t(code + 0x20);
    // Latin-1 keys have keysyms of the same value.
    if ((code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff))
        return xcb_keysym_t(code);
    if (code >= Qt::Key_F1 && code <= Qt::Key_F35)
        return xcb_keysym_t(0xffbe + (code - Qt::Key_F1));
    static const struct
    {
        Qt::Key key;
        xcb_keysym_t keysym;
    } special[] = {
        {Qt::Key_Escape, 0xff1b},   {Qt::Key_Tab, 0xff09},    {Qt::Key_Backtab, 0xfe20},
        {Qt::Key_Backspace, 0xff08}, {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff8d},
        {Qt::Key_Insert, 0xff63},   {Qt::Key_Delete, 0xffff}, {Qt::Key_Pause, 0xff13},
        {Qt::Key_Print, 0xff61},    {Qt::Key_SysReq, 0xff15}, {Qt::Key_Home, 0xff50},
        {Qt::Key_End, 0xff57},      {Qt::Key_Left, 0xff51},   {Qt::Key_Up, 0xff52},
        {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},   {Qt::Key_PageUp, 0xff55},
        {Qt::Key_PageDown, 0xff56}, {Qt::Key_Menu, 0xff67},   {Qt::Key_Help, 0xff6a},
    };
    for (const auto &entry : special) {
        if (entry.key == key)
            return entry.keysym;
    }
    return 0;
}

template<typename Reply>
struct FreeReply
{
    void operator()(Reply *reply) const { std::free(reply); }
};
template<typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

class X11Backend final : public Backend, public QAbstractNativeEventFilter
{
public:
    X11Backend(xcb_connection_t *connection, PressHandler onPress)
        : m_connection(connection)
        , m_onPress(std::move(onPress))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        readModifierMasks();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11Backend() override
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    std::optional<NativeKey> nativeKey(Qt::Key key, Qt::KeyboardModifiers modifiers) override
    {
        const xcb_keysym_t keysym = keysymOf(key);
        if (keysym == 0)
            return std::nullopt;
        quint32 mask = 0;
        if (modifiers & Qt::ShiftModifier)
            mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & Qt::ControlModifier)
            mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & Qt::AltModifier)
            mask |= m_altMask;
        if (modifiers & Qt::MetaModifier)
            mask |= m_metaMask;

        // The map is read afresh: the user may have changed the layout.
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        const ReplyPtr<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr));
        if (!map)
            return std::nullopt;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(map.get());
        const int length = xcb_get_keyboard_mapping_keysyms_length(map.get());
        const int perKeycode = map->keysyms_per_keycode;
        // The plain column first; a keysym found only in the shifted column
        // (a "+" above "=") needs Shift held.
        for (int column = 0; column < 2 && column < perKeycode; ++column) {
            for (int index = 0; index * perKeycode + column < length; ++index) {
                if (keysyms[index * perKeycode + column] != keysym)
                    continue;
                if (column == 1)
                    mask |= XCB_MOD_MASK_SHIFT;
                return NativeKey{quint32(setup->min_keycode + index), mask};
            }
        }
        return std::nullopt;
    }

    bool grab(const NativeKey &key) override
    {
        std::vector<xcb_void_cookie_t> requests;
        for (quint16 locks : lockVariants()) {
            requests.push_back(xcb_grab_key_checked(m_connection, 0, m_root, quint16(key.modifiers | locks),
                                                    xcb_keycode_t(key.key), XCB_GRAB_MODE_ASYNC,
                                                    XCB_GRAB_MODE_ASYNC));
        }
        // Another client holding any variant refuses the whole combination.
        bool granted = true;
        for (const xcb_void_cookie_t &request : requests) {
            if (xcb_generic_error_t *error = xcb_request_check(m_connection, request)) {
                granted = false;
                std::free(error);
            }
        }
        if (!granted)
            ungrab(key);
        return granted;
    }

    // Releases only this client's grabs: another client's stay.
    void ungrab(const NativeKey &key) override
    {
        for (quint16 locks : lockVariants())
            xcb_ungrab_key(m_connection, xcb_keycode_t(key.key), m_root, quint16(key.modifiers | locks));
        xcb_flush(m_connection);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
        const quint32 held = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_altMask | m_metaMask;
        return m_onPress(NativeKey{press->detail, press->state & held});
    }

private:
    // NumLock and CapsLock must not stop a combination from firing, so each
    // is grabbed also with either lock on.
    std::vector<quint16> lockVariants() const
    {
        std::vector<quint16> variants = {0, XCB_MOD_MASK_LOCK};
        if (m_numLockMask != 0) {
            variants.push_back(m_numLockMask);
            variants.push_back(quint16(m_numLockMask | XCB_MOD_MASK_LOCK));
        }
        return variants;
    }

    // Which of the eight modifiers carry Alt, the Super keys (Qt's Meta) and
    // NumLock on this server; the usual ones when it does not say.
    void readModifierMasks()
    {
        m_altMask = 0;
        m_metaMask = 0;
        m_numLockMask = 0;
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        const ReplyPtr<xcb_get_modifier_mapping_reply_t> modifiers(
            xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
        const ReplyPtr<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr));
        if (modifiers && map) {
            const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(modifiers.get());
            const int perModifier = modifiers->keycodes_per_modifier;
            const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(map.get());
            const int length = xcb_get_keyboard_mapping_keysyms_length(map.get());
            const int perKeycode = map->keysyms_per_keycode;
            for (int modifier = 0; modifier < 8; ++modifier) {
                const quint16 bit = quint16(1u << modifier);
                for (int slot = 0; slot < perModifier; ++slot) {
                    const int keycode = keycodes[modifier * perModifier + slot];
                    if (keycode < setup->min_keycode)
                        continue;
                    const int first = (keycode - setup->min_keycode) * perKeycode;
                    for (int at = first; at < first + perKeycode && at < length; ++at) {
                        if (keysyms[at] == kNumLock)
                            m_numLockMask |= bit;
                        else if (keysyms[at] == kAltL || keysyms[at] == kAltR)
                            m_altMask |= bit;
                        else if (keysyms[at] == kSuperL || keysyms[at] == kSuperR)
                            m_metaMask |= bit;
                    }
                }
            }
        }
        if (m_altMask == 0)
            m_altMask = XCB_MOD_MASK_1;
        if (m_metaMask == 0)
            m_metaMask = XCB_MOD_MASK_4;
        if (m_numLockMask == 0)
            m_numLockMask = XCB_MOD_MASK_2;
    }

    xcb_connection_t *m_connection;
    PressHandler m_onPress;
    xcb_window_t m_root = 0;
    quint16 m_altMask = XCB_MOD_MASK_1;
    quint16 m_metaMask = XCB_MOD_MASK_4;
    quint16 m_numLockMask = XCB_MOD_MASK_2;
};

} // namespace

std::unique_ptr<Backend> createX11Backend(PressHandler onPress)
{
    // The offscreen platform may hold an X connection for its GL, but no key
    // event of it reaches Qt.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    return std::make_unique<X11Backend>(x11->connection(), std::move(onPress));
}

} // namespace qhotkey
