#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace vx::dataprotection {

// What the working key is derived from.
struct KeyMaterial
{
    QByteArray fileKey;  // the 32 bytes of the user's key file
    quint32 userId = 0;  // the operating system's user id
    QByteArray machineId; // empty when the system gives none
};

// Reads the user's key file, creating it on first use; nullopt, with a
// warning, when it cannot be created or is refused.
std::optional<KeyMaterial> loadKeyMaterial();

} // namespace vx::dataprotection
