/*
 * Declares the COM interfaces, structures, identifiers and codes that filters, pins, allocators,
 * samples and the filter mapper exchange. Each interface derives from IUnknown and declares pure
 * virtual methods and a protected non-virtual destructor, so an object is ended by Release, never
 * by delete through an interface pointer. The static_asserts fix each structure's size and field
 * offsets, which assumes 4-byte BOOL, LONG and ULONG and 8-byte pointers. A layout difference
 * therefore fails the build instead of corrupting data passed between modules.
 */
#pragma once

// The DirectShow interfaces and structures that a source filter, its pins
// and a host graph exchange, declared in the Windows slot order and with the
// Windows sizes of their structures, so that a filter library and a host
// built against separate copies of this layer talk to each other.

#include "dshow/unknwn.h"

// ---- result and event codes -------------------------------------------------

constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
constexpr HRESULT VFW_S_NO_STOP_TIME = 0x00040270;
// Failure codes, whose top bit is set, are built through MakeHresult; the success codes above are
// plain literals.
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHresult(0x80040200u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHresult(0x80040204u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHresult(0x80040207u);
constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeHresult(0x80040208u);
constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHresult(0x80040209u);
constexpr HRESULT VFW_E_NO_ALLOCATOR = MakeHresult(0x8004020Au);
constexpr HRESULT VFW_E_BUFFER_OVERFLOW = MakeHresult(0x8004020Du);
constexpr HRESULT VFW_E_BADALIGN = MakeHresult(0x8004020Eu);
constexpr HRESULT VFW_E_ALREADY_COMMITTED = MakeHresult(0x8004020Fu);
constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = MakeHresult(0x80040210u);
constexpr HRESULT VFW_E_NOT_COMMITTED = MakeHresult(0x80040211u);
constexpr HRESULT VFW_E_SIZENOTSET = MakeHresult(0x80040212u);
constexpr HRESULT VFW_E_NOT_FOUND = MakeHresult(0x80040216u);
constexpr HRESULT VFW_E_NOT_STOPPED = MakeHresult(0x80040224u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHresult(0x8004022Au);
constexpr HRESULT VFW_E_TIMEOUT = MakeHresult(0x8004022Eu);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeHresult(0x80040249u);

// Event codes for IMediaEventSink::Notify; CSourceStream passes EC_ERRORABORT with the failing
// HRESULT.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;

// IMemAllocator::GetBuffer flags.
constexpr DWORD AM_GBF_NOWAIT = 4;

// Filter merits.
constexpr DWORD MERIT_DO_NOT_USE = 0x00200000;

// IKsPropertySet: the pin property set's only property and the support flags.
constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
// These are bit flags written through QuerySupported's pTypeSupport; a property that can be both
// read and written reports 1 | 2 = 3.
constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
constexpr DWORD KSPROPERTY_SUPPORT_SET = 2;

// ---- interface identifiers ------------------------------------------------------

inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// IsEqualGUID compares all 16 bytes, so QueryInterface matches only identifiers that equal these
// in every field.
inline constexpr IID IID_IMediaFilter = {0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumPins = {0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumMediaTypes
    = {0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr IID IID_IReferenceClock
    = {0x56A86897, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaSample = {0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMemAllocator
    = {0x56A8689C, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMemInputPin = {0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IFilterGraph = {0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaEventSink
    = {0x56A868A2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IAMovieSetup = {0xA3D8CEC0, 0x7E5A, 0x11CF, {0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20}};
inline constexpr IID IID_IAMStreamConfig
    = {0xC6E13340, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
inline constexpr IID IID_IKsPropertySet
    = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
// The one identifier the filter mapper answers itself; it passes every other request to its
// CUnknown base.
inline constexpr IID IID_IFilterMapper2
    = {0xB79BB0B0, 0x33C1, 0x11D1, {0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};

// ---- structures ---------------------------------------------------------------------

struct AM_MEDIA_TYPE
{
    GUID majortype;
    GUID subtype;
    // bFixedSizeSamples and lSampleSize go together: CMediaType::SetSampleSize sets the flag
    // exactly when the size is nonzero.
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    // A held interface: CopyMediaType adds a reference to it and FreeMediaType releases it.
    IUnknown *pUnk;
    // Length of the format block at pbFormat, which the copy functions allocate with
    // CoTaskMemAlloc; it is 0, with a null pointer, when there is no block.
    ULONG cbFormat;
    BYTE *pbFormat;
};
static_assert(sizeof(AM_MEDIA_TYPE) == 88);
// Two GUIDs take 32 bytes and three 4-byte fields follow, putting lSampleSize at 40 and formattype
// at 44; formattype ends at 60.
static_assert(offsetof(AM_MEDIA_TYPE, lSampleSize) == 40 && offsetof(AM_MEDIA_TYPE, formattype) == 44);
// pUnk is padded from 60 to 64 for 8-byte alignment, and cbFormat at 72 is padded to 80 for
// pbFormat, giving 88 in all.
static_assert(offsetof(AM_MEDIA_TYPE, pUnk) == 64 && offsetof(AM_MEDIA_TYPE, cbFormat) == 72);
static_assert(offsetof(AM_MEDIA_TYPE, pbFormat) == 80);

// Both enums are fixed to 32 bits, so the structures that hold them keep their size whatever the
// compiler would pick for an enum.
enum PIN_DIRECTION : std::int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

enum FILTER_STATE : std::int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Each name array is 128 UTF-16 units, 256 bytes, in both PIN_INFO and FILTER_INFO.
constexpr int MAX_PIN_NAME = 128;
constexpr int MAX_FILTER_NAME = 128;

struct IBaseFilter;
struct IFilterGraph;

struct PIN_INFO
{
    IBaseFilter *pFilter;
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};
// An 8-byte pFilter and a 4-byte dir put achName at 12; 12 + 256 = 268, padded to 272 to keep the
// pointer aligned in arrays.
static_assert(sizeof(PIN_INFO) == 272 && offsetof(PIN_INFO, achName) == 12);

struct FILTER_INFO
{
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph *pGraph;
};
// 256 bytes of name, then an 8-byte pointer: 264, with no padding.
static_assert(sizeof(FILTER_INFO) == 264);

struct ALLOCATOR_PROPERTIES
{
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};
// Four 4-byte fields (buffer count, bytes per buffer, alignment and prefix bytes), used as both
// the request and the result of an allocator's SetProperties.
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16);

struct VIDEO_STREAM_CONFIG_CAPS
{
    // Filled by IAMStreamConfig::GetStreamCaps through its byte pointer pSCC for video streams.
    GUID guid;
    ULONG VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    INT CropGranularityX;
    INT CropGranularityY;
    INT CropAlignX;
    INT CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    INT OutputGranularityX;
    INT OutputGranularityY;
    INT StretchTapsX;
    INT StretchTapsY;
    INT ShrinkTapsX;
    INT ShrinkTapsY;
    // The GUID, a ULONG, three SIZEs, four INTs, two SIZEs and six INTs end at 100, so the first
    // LONGLONG is padded to 104. Two LONGLONGs and two LONGs then end at 128.
    LONGLONG MinFrameInterval;
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinFrameInterval) == 104);

// Filter-mapper registration data (version 1 only).
struct REGPINTYPES
{
    // The filter mapper serialises a null pointer here as GUID_NULL.
    const CLSID *clsMajorType;
    const CLSID *clsMinorType;
};
static_assert(sizeof(REGPINTYPES) == 16);

struct REGFILTERPINS
{
    LPWSTR strName;
    // The four BOOLs become flag bits 1, 2, 4 and 8 of the pin in FilterData.
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID *clsConnectsToFilter;
    const WCHAR *strConnectsToPin;
    // When nonzero, lpMediaType must point to that many entries, or the mapper refuses the data
    // with E_INVALIDARG.
    UINT nMediaTypes;
    const REGPINTYPES *lpMediaType;
};
// An 8-byte name and four 4-byte BOOLs reach 24, two pointers reach 40, and the UINT reaches 44.
// Padding puts lpMediaType at 48, and the size is 56.
static_assert(sizeof(REGFILTERPINS) == 56 && offsetof(REGFILTERPINS, lpMediaType) == 48);

struct REGFILTERPINS2;
struct REGPINMEDIUM;

struct REGFILTER2
{
    DWORD dwVersion;
    DWORD dwMerit;
    // Version 1 uses cPins and rgPins. The second arm shares their storage, and REGFILTERPINS2 is
    // only declared, so nothing here can walk it.
    union {
        struct
        {
            ULONG cPins;
            const REGFILTERPINS *rgPins;
        };
        struct
        {
            ULONG cPins2;
            const REGFILTERPINS2 *rgPins2;
        };
    };
};
// Two DWORDs fill 8 bytes and the count sits at 8; padding puts the pointer at 16, for 24 in all.
static_assert(sizeof(REGFILTER2) == 24 && offsetof(REGFILTER2, rgPins) == 16);

// ---- interfaces ---------------------------------------------------------------------

struct IEnumPins;
struct IEnumMediaTypes;
struct IEnumFilters;
struct IEnumMoniker;
struct IMediaSample;
struct IMemAllocator;
struct IPin;

using HEVENT = DWORD_PTR;
using HSEMAPHORE = DWORD_PTR;

// GetClassID follows the three IUnknown slots, and IMediaFilter and IBaseFilter inherit it in that
// position.
struct IPersist : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID *pClassID) = 0;

protected:
    ~IPersist() = default;
};

struct IReferenceClock : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *pTime) = 0;
    // The cookie written to pdwAdviseCookie is what Unadvise takes to cancel the request. HEVENT
    // and HSEMAPHORE carry handles as pointer-sized integers.
    virtual HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                                 DWORD_PTR *pdwAdviseCookie)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                     HSEMAPHORE hSemaphore, DWORD_PTR *pdwAdviseCookie)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR dwAdviseCookie) = 0;

protected:
    ~IReferenceClock() = default;
};

struct IMediaFilter : IPersist
{
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) = 0;
    // Waits up to dwMilliSecsTimeout for a state change to finish before writing the state.
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE *State) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *pClock) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **pClock) = 0;

protected:
    ~IMediaFilter() = default;
};

struct IBaseFilter : IMediaFilter
{
    // These slots follow IMediaFilter's; inserting or reordering any declaration here moves every
    // later slot and breaks calls between modules built separately.
    virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin **ppPin) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO *pInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *pGraph, LPCWSTR pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR *pVendorInfo) = 0;

protected:
    ~IBaseFilter() = default;
};

struct IPin : IUnknown
{
    // Connect is called on the output pin and reaches the input pin through ReceiveConnection. A
    // type given here may leave parts open as GUID_NULL, the form that CMediaType::MatchesPartial
    // checks against.
    virtual HRESULT STDMETHODCALLTYPE Connect(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
    virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **pPin) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *pmt) = 0;
    // PIN_INFO's pFilter comes back with a reference that the caller releases.
    virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *pInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *pPinDir) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryId(LPWSTR *Id) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **apPin, ULONG *nPin) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
    virtual HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;

protected:
    ~IPin() = default;
};

struct IEnumPins : IUnknown
{
    // Returns up to cPins pins, with pcFetched giving the count; each pin carries a reference for
    // the caller.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin **ppPins, ULONG *pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPins **ppEnum) = 0;

protected:
    ~IEnumPins() = default;
};

struct IEnumMediaTypes : IUnknown
{
    // Each type handed out is a separate allocation that the caller frees, for example with
    // DeleteMediaType.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE **ppMediaTypes, ULONG *pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes **ppEnum) = 0;

protected:
    ~IEnumMediaTypes() = default;
};

struct IMediaSample : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetPointer(BYTE **ppBuffer) = 0;
    // GetSize is the buffer's capacity and GetActualDataLength the bytes in use;
    // SetActualDataLength sets the latter.
    virtual LONG STDMETHODCALLTYPE GetSize() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsSyncPoint() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bIsSyncPoint) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPreroll() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bIsPreroll) = 0;
    virtual LONG STDMETHODCALLTYPE GetActualDataLength() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE **ppMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE *pMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsDiscontinuity() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bDiscontinuity) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd) = 0;

protected:
    ~IMediaSample() = default;
};

struct IMemAllocator : IUnknown
{
    // pActual receives what the allocator actually grants, which can differ from pRequest.
    virtual HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES *pProps) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
    virtual HRESULT STDMETHODCALLTYPE Decommit() = 0;
    // dwFlags may carry AM_GBF_NOWAIT; CSourceStream passes 0 as flags to GetDeliveryBuffer.
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME *pStartTime,
                                                REFERENCE_TIME *pEndTime, DWORD dwFlags)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample *pBuffer) = 0;

protected:
    ~IMemAllocator() = default;
};

struct IMemInputPin : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator **ppAllocator) = 0;
    virtual HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator *pAllocator, BOOL bReadOnly) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES *pProps) = 0;
    // Receive takes one delivered sample; ReceiveCanBlock tells whether it may block.
    virtual HRESULT STDMETHODCALLTYPE Receive(IMediaSample *pSample) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample **pSamples, LONG nSamples, LONG *nSamplesProcessed)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE ReceiveCanBlock() = 0;

protected:
    ~IMemInputPin() = default;
};

struct IFilterGraph : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter *pFilter, LPCWSTR pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter *pFilter) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters **ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR pName, IBaseFilter **ppFilter) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin *ppinOut, IPin *ppinIn, const AM_MEDIA_TYPE *pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin *ppin) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin *ppin) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;

protected:
    ~IFilterGraph() = default;
};

struct IMediaEventSink : IUnknown
{
    // EventCode takes one of the event codes above, and the two parameters are that event's
    // arguments.
    virtual HRESULT STDMETHODCALLTYPE Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;

protected:
    ~IMediaEventSink() = default;
};

struct IAMovieSetup : IUnknown
{
    // A filter's self-registration entry points.
    virtual HRESULT STDMETHODCALLTYPE Register() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unregister() = 0;

protected:
    ~IAMovieSetup() = default;
};

struct IAMStreamConfig : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE *pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE **ppmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int *piCount, int *piSize) = 0;
    // pSCC points to a buffer of the size GetNumberOfCapabilities reports in piSize, such as a
    // VIDEO_STREAM_CONFIG_CAPS.
    virtual HRESULT STDMETHODCALLTYPE GetStreamCaps(int iIndex, AM_MEDIA_TYPE **ppmt, BYTE *pSCC) = 0;

protected:
    ~IAMStreamConfig() = default;
};

struct IKsPropertySet : IUnknown
{
    // Instance and property data pass as untyped buffers with byte counts; Get reports the bytes
    // written in pcbReturned.
    virtual HRESULT STDMETHODCALLTYPE Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData,
                                          DWORD cbInstanceData, LPVOID pPropData, DWORD cbPropData)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData,
                                          DWORD cbInstanceData, LPVOID pPropData, DWORD cbPropData,
                                          DWORD *pcbReturned)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD *pTypeSupport) = 0;

protected:
    ~IKsPropertySet() = default;
};

// Only the IUnknown part of a moniker is declared: the filter mapper here
// hands out none, and callers only release what they receive.
struct IMoniker : IUnknown
{
protected:
    ~IMoniker() = default;
};

struct IFilterMapper2 : IUnknown
{
    // The mapper here answers CreateCategory and EnumMatchingFilters with E_NOTIMPL;
    // EnumMatchingFilters nulls ppEnum first.
    virtual HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit,
                                                     LPCWSTR Description)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID *pclsidCategory, LPCOLESTR szInstance,
                                                       REFCLSID Filter)
        = 0;
    // A null pclsidCategory means the legacy category and a null szInstance means the filter's
    // class text; the packed data is stored in the registry as FilterData.
    virtual HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker **ppMoniker,
                                                     const CLSID *pclsidCategory, LPCOLESTR szInstance,
                                                     const REGFILTER2 *prf2)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker **ppEnum, DWORD dwFlags, BOOL bExactMatch,
                                                          DWORD dwMerit, BOOL bInputNeeded, DWORD cInputTypes,
                                                          const GUID *pInputTypes, const REGPINMEDIUM *pMedIn,
                                                          const CLSID *pPinCategoryIn, BOOL bRender,
                                                          BOOL bOutputNeeded, DWORD cOutputTypes,
                                                          const GUID *pOutputTypes, const REGPINMEDIUM *pMedOut,
                                                          const CLSID *pPinCategoryOut)
        = 0;

protected:
    ~IFilterMapper2() = default;
};
