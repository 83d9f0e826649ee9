#pragma once

// Names the calling thread for debuggers, crash dumps and the system's
// thread list. The system keeps at most 15 bytes of the UTF-8 name; a longer
// name is cut at a character boundary. A null or empty name changes nothing.
// Convention: area and job in brackets, such as "[USB][refreshThreadFunc]".
void setCurrentThreadName(const char *name);
