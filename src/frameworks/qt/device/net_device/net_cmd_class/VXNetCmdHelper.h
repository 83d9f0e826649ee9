#pragma once

// Every network command function, for callers that use several units.

#include "VXNetCmdAudio.h"
#include "VXNetCmdComm.h"
#include "VXNetCmdCtrl.h"
#include "VXNetCmdInteraction.h"
#include "VXNetCmdPower.h"
#include "VXNetCmdStorage.h"
#include "VXNetCmdSystem.h"
#include "VXNetCmdVideo.h"
