#pragma once

// Test-only view into the effect SDK: what was called with which arguments,
// failures and stalls on demand, log lines through the registered callback,
// and the number of live instances. The program never calls these.

#include "bef_effect_ai_api.h"

#include <chrono>
#include <string>
#include <vector>

namespace effect_sdk_test {

// Marker files: bef_effect_ai_init needs kModelMarker in its model folder,
// and a composer node loads only from a folder holding kNodeMarker.
inline constexpr const char *kModelMarker = "effect_model.cfg";
inline constexpr const char *kNodeMarker = "node.cfg";

// One SDK call. `instance` numbers instances from 1 in creation order (0 for
// process-wide functions and unknown handles). Arguments after the handle, as
// text: integers in decimal, floats with %g, strings as they came ("(null)"
// for none); a node list gives its count, then the paths, then the tags.
// `thread` is the calling thread's name as the system keeps it (15 bytes).
struct Call
{
    std::string function;
    int instance = 0;
    std::vector<std::string> args;
    std::string thread;
};

BEF_API std::vector<Call> journal();
// The calls of one function, in order.
BEF_API std::vector<Call> calls(const std::string &function);
// The function names of the journal, in order.
BEF_API std::vector<std::string> functionNames();
BEF_API void clearJournal();

// Makes `function` return `code` (after journaling it, doing nothing else)
// until cleared with code 0.
BEF_API void setFailure(const std::string &function, int code);
BEF_API void clearFailures();

// Every bef_effect_ai_process_texture takes this long before it renders.
BEF_API void setProcessStall(std::chrono::milliseconds stall);

// Sends a line through the registered log callback as the SDK would: only at
// or above the level set by bef_effect_ai_set_log_level. True when sent.
BEF_API bool emitLog(int level, const std::string &message);

// Instances created and not yet destroyed.
BEF_API int liveHandles();
// Forgets the live instances, as the end of a process does with those the
// program leaves at its exit.
BEF_API void forgetLiveHandles();

// Journal, failures and stall back to their start.
BEF_API void reset();

} // namespace effect_sdk_test
