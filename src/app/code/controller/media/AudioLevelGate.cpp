/*
 * Keeps the installed query in an atomic function pointer, so any thread may install one or ask;
 * while none is installed the answer is false.
 */
#include "AudioLevelGate.h"

#include <atomic>

namespace vx {
namespace {
std::atomic<AudioSetDialogVisibleQuery> installedQuery{nullptr};
} // namespace

void setAudioSetDialogVisibleQuery(AudioSetDialogVisibleQuery query)
{
    installedQuery.store(query);
}

bool getAudioSetDialogVisible()
{
    const AudioSetDialogVisibleQuery query = installedQuery.load();
    return query && query();
}

} // namespace vx
