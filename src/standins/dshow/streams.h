#pragma once

// The DirectShow base classes a source filter and its host are written
// against.

#include "dshow/amfilter.h"
#include "dshow/amvideo.h"
#include "dshow/combase.h"
#include "dshow/combaseapi.h"
#include "dshow/mtype.h"
#include "dshow/source.h"
#include "dshow/strmif.h"
#include "dshow/uuids.h"
#include "dshow/wxutil.h"
