#include "IEffectManager.h"

// The constructors only install the interface's virtual table, and copy
// assignment has nothing to copy.

namespace BYTED_EFFECT {

IEffectHandle::IEffectHandle() = default;
IEffectHandle::IEffectHandle(const IEffectHandle &) = default;
IEffectHandle &IEffectHandle::operator=(const IEffectHandle &) = default;
IEffectHandle::~IEffectHandle() = default;

IEffectManager::IEffectManager() = default;
IEffectManager::IEffectManager(const IEffectManager &) = default;
IEffectManager &IEffectManager::operator=(const IEffectManager &) = default;
IEffectManager::~IEffectManager() = default;

} // namespace BYTED_EFFECT
