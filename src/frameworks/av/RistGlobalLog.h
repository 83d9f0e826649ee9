#pragma once

// librist keeps one process-wide log setting for its messages outside any
// context, and takes it from the first context created: FFmpeg's RIST input
// passes its URL context as the log argument, so once that input is closed
// the next RIST input logs through freed memory. installRistGlobalLog sets a
// process-wide setting of our own first, which writes to FFmpeg's log without
// a context. Once per process; later calls return at once.
void installRistGlobalLog();
