#pragma once

// The front end keeps one reference to each of its default transitions for
// as long as the engine runs. They are let go here before the engine stops:
// its shutdown destroys every source, and a reference kept past it would
// point at nothing (and at a freed source once an engine runs again).
void releaseDefaultTransitions();
