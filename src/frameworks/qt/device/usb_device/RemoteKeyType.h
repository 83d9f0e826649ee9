#pragma once

#include <QMetaType>
#include <QtGlobal>

// Key codes that the remote-control receiver reports in its key reports.
enum KeyType : quint16 {
    KeyNone = 0,
    KeyRestore = 1,
    KeySwitch = 2,
    KeyHorizontalFlip = 3,
    KeyVerticalFlip = 4,
    KeyRotate = 5,
    KeyLeft = 6,
    KeyUp = 7,
    KeyRight = 8,
    KeyDown = 9,
    KeyHome = 10,
    KeyPrivacy = 11,
    KeyMute = 12,
    KeyRecord = 13,
    KeyZoomIn = 14,
    KeyZoomOut = 15,
    KeyBrightnessUp = 16,
    KeyBrightnessDown = 17,
    KeyFocus = 18,
    KeyDevice1 = 19,
    KeyDevice2 = 20,
    KeyDevice3 = 21,
    KeyDevice4 = 22,
};

// Whether a key was pressed or released.
enum ValType : quint16 {
    ValDown = 1,
    ValUp = 2,
};

Q_DECLARE_METATYPE(KeyType)
Q_DECLARE_METATYPE(ValType)
