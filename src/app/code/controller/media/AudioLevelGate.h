#pragma once

namespace vx {

// Whether microphone levels are wanted on the signal bus: true only while the
// device page's audio settings dialog is shown. The device view controller
// installs its query; until then the answer is false. Any thread.
using AudioSetDialogVisibleQuery = bool (*)();

void setAudioSetDialogVisibleQuery(AudioSetDialogVisibleQuery query);
bool getAudioSetDialogVisible();

} // namespace vx
