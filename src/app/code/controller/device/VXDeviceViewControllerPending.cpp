// Operations of the device view controller that its set-up already connects
// to or calls, declared with their final signatures. Each does nothing (or
// gives the neutral answer) until the piece of the controller that owns it
// gives it its body.

#include "VXDeviceViewController.h"
