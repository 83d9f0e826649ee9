#pragma once

// The system filter mapper (CLSID_FilterMapper2), served by CoCreateInstance
// of this layer. It keeps the filters of a category in the registry:
//
//   HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{category}\Instance\{instance}
//     "FriendlyName"  REG_SZ     the filter's name
//     "CLSID"         REG_SZ     the filter's class in registry form
//     "FilterData"    REG_BINARY the REGFILTER2 data (version 1), as below
//
// FilterData, all integers little-endian 32-bit, GUIDs as their 16 bytes:
//   version, merit, pin count, then for each pin: flags (1 rendered,
//   2 output, 4 zero, 8 many), the GUID of the filter it connects to
//   (GUID_NULL for none), the pin's name and the name of the pin it connects
//   to (each a length in UTF-16 units followed by the units), the number of
//   media types, then each media type as major type and subtype (GUID_NULL
//   for none).
//
// Only registration and unregistration are served; category creation and
// the filter search answer E_NOTIMPL.

#include "dshow/strmif.h"

#include <string>

namespace tavro::dshow {

// Creates a filter mapper: same contract as IClassFactory::CreateInstance.
HRESULT CreateFilterMapper(IUnknown *outer, REFIID riid, void **object);

// The registry path (below HKEY_LOCAL_MACHINE) of a filter's entry.
std::u16string FilterInstanceKey(REFCLSID category, const std::u16string &instance);

} // namespace tavro::dshow
