#pragma once

// Kinds of microphone line the mixer synchronises: a USB line runs on the
// device's own sample clock; a network line stamps its frames with the
// device's clock, which has to be mapped to the local one.
enum AudioLineType : int {
    UsbAudioLine = 0,
    NetworkAudioLine = 1,
};

// What the monitor output reports about its ring.
enum XrunType : int {
    // A mixed frame found no room.
    Overrun = 0,
    // The sink ran dry.
    Underrun = 1,
};
