#pragma once

#include <QMetaType>

#include <cstdint>

// When a microphone is heard. No enumerator names are registered: QML and
// Audio.json see the plain numbers.
enum class MicPickupMode : std::uint8_t
{
    PickupWithVideo = 0, // while its device's picture is visible on the canvas
    Pickup = 1,          // always
    Mute = 2,            // never
};

Q_DECLARE_METATYPE(MicPickupMode)
