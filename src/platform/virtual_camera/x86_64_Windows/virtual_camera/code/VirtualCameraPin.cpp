/*
 * Implements the virtual camera's output pin on the DirectShow base classes. It lists media types
 * as pixel format × mode pairs from the filter's lists, checks and applies a host's choice through
 * CheckMediaType and SetMediaType, sizes one buffer per frame, and runs its own streaming loop
 * that paces one time-stamped sample per frame interval. Nearly every method takes the filter's
 * recursive mutex, so pin and filter share one lock; because it is recursive, SetFormat can call
 * CheckMediaType and SetMediaType while holding it. Media type index i always uses mode i %
 * modeCount, with the pixel format chosen by the filter's pixelFormatAt(i, modeCount).
 */
#include "VirtualCameraPin.h"

#include "VirtualCameraFilter.h"
#include "logger.h"

#include "dshow/uuids.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace vx {

namespace {

// Size of the only format block the pin writes, and the minimum it accepts from a media type.
constexpr ULONG kVideoInfoSize = sizeof(VIDEOINFOHEADER);

// Monotonic nanoseconds; callers divide by 100 to get DirectShow's 100 ns REFERENCE_TIME units.
std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The video header of a media type, copied out of its format block; false
// for a type without a whole VIDEOINFOHEADER.
bool readVideoInfo(const AM_MEDIA_TYPE &type, VIDEOINFOHEADER *header)
{
    // A null or short format block is refused before copying, so the memcpy never reads past
    // cbFormat.
    if (!type.pbFormat || type.cbFormat < kVideoInfoSize)
        return false;
    std::memcpy(header, type.pbFormat, kVideoInfoSize);
    return true;
}

// Subtypes other than NV12 and YUY2, including unknown ones, all map to I420.
std::int32_t pixelFormatOfSubtype(const GUID &subtype)
{
    if (subtype == MEDIASUBTYPE_NV12)
        return kPixelFormatNV12;
    if (subtype == MEDIASUBTYPE_YUY2)
        return kPixelFormatYUY2;
    return kPixelFormatI420;
}

std::string hex32(std::uint32_t value, const char *format)
{
    char text[16];
    // The format must print at most 15 characters; snprintf truncates anything longer to fit the
    // 16-byte buffer.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// When the last "GetDeliveryBuffer failed" message was written, shared by
// all pins of the process.
std::atomic<std::int64_t> g_lastBufferFailureLog{0};

} // namespace

void FillVideoInfoHeader(VIDEOINFOHEADER *header, const VideoFormat &format)
{
    header->rcSource = RECT{0, 0, 0, 0};
    header->rcTarget = RECT{0, 0, 0, 0};
    // The frame interval converted to 100 ns units; for example, if FrameIntervalNs(30) gives
    // 33333333 ns, AvgTimePerFrame becomes 333333.
    header->AvgTimePerFrame = static_cast<REFERENCE_TIME>(FrameIntervalNs(static_cast<std::uint32_t>(format.fps)) / 100);
    header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header->bmiHeader.biWidth = format.width;
    header->bmiHeader.biHeight = format.height;
    header->bmiHeader.biPlanes = 1;
    header->bmiHeader.biBitCount = static_cast<WORD>(BitsPerPixel(format.pixelFormat));
    header->bmiHeader.biCompression = FourccOfPixelFormat(format.pixelFormat);
    header->bmiHeader.biSizeImage = static_cast<DWORD>(FrameSizeOfFormat(format));
    header->bmiHeader.biClrImportant = 0;
}

VirtualCameraPin::VirtualCameraPin(VirtualCameraFilter *filter, HRESULT *phr)
    : CSourceStream(u"Video Output", phr, filter, u"Video Output")
    , filter_(filter)
{
    VX_LOG("VirtualCameraPin ctor 1");
    // Seeds m_mt with media type 0 over all pixel formats. DecideBufferSize, GetFormat and
    // GetStreamCaps read this complete header even before any connection.
    GetMediaTypeOld(0, &m_mt);
    VX_LOG("VirtualCameraPin ctor 2");
}

VirtualCameraPin::~VirtualCameraPin()
{
    VX_LOG("VirtualCameraPin dtor");
}

HRESULT VirtualCameraPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    std::lock_guard lock(filter_->mutex());
    // The base stream does not know these two interfaces, so they are answered here, each cast to
    // its own base so the caller gets the matching vtable.
    if (riid == IID_IAMStreamConfig)
        return GetInterface(static_cast<IAMStreamConfig *>(this), ppv);
    if (riid == IID_IKsPropertySet)
        return GetInterface(static_cast<IKsPropertySet *>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

bool VirtualCameraPin::makeMediaType(int index, int formatCount, CMediaType *pmt, const char *message,
                                     const char *function)
{
    const int modeCount = filter_->modeCount();
    // The index space is formatCount × modeCount. With 4 modes and 3 formats, indexes 0..11 are
    // valid, and index 6 uses mode 6 % 4 = 2. The modeCount check also keeps the modulo below from
    // dividing by zero.
    if (index < 0 || modeCount <= 0 || index >= formatCount * modeCount)
        return false;
    BYTE *block = pmt->AllocFormatBuffer(kVideoInfoSize);
    if (!block)
        return false;
    // Zeroing first leaves every field FillVideoInfoHeader does not write, such as the bit rates
    // and pels-per-meter, at 0.
    std::memset(block, 0, kVideoInfoSize);
    const VideoMode mode = filter_->modes()[static_cast<std::size_t>(index % modeCount)];
    const std::int32_t pixelFormat = filter_->pixelFormatAt(index, modeCount);
    WriteLog(std::string(message) + std::to_string(index) + "," + std::to_string(pixelFormat) + "," + FormatMode(mode),
             __FILE__, __LINE__, function);
    VIDEOINFOHEADER header;
    std::memcpy(&header, block, kVideoInfoSize);
    FillVideoInfoHeader(&header, {pixelFormat, mode.width, mode.height, mode.fps});
    std::memcpy(block, &header, kVideoInfoSize);
    const GUID subtype = SubtypeOfPixelFormat(pixelFormat);
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(&subtype);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetTemporalCompression(FALSE);
    // The sample size is the frame size FillVideoInfoHeader computed; DecideBufferSize later
    // requests that many bytes per buffer.
    pmt->SetSampleSize(header.bmiHeader.biSizeImage);
    return true;
}

HRESULT VirtualCameraPin::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (!pmt)
        return E_POINTER;
    std::lock_guard lock(filter_->mutex());
    // After SetFormat sets formatFixed_, only indexes below modeCount are valid, so a reconnection
    // enumerates only that range; otherwise every format × mode pair is offered.
    const int formatCount = formatFixed_ ? 1 : filter_->pixelFormatCount();
    if (!makeMediaType(iPosition, formatCount, pmt, "VirtualCameraPin::GetMediaType index,fmt,mode: ", __func__)) {
        VX_LOG("VirtualCameraPin::GetMediaType out of range, index: " + std::to_string(iPosition));
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT VirtualCameraPin::GetMediaTypeOld(int iPosition, CMediaType *pmt)
{
    if (!pmt)
        return E_POINTER;
    std::lock_guard lock(filter_->mutex());
    // Works like GetMediaType but always over every pixel format, ignoring formatFixed_; the
    // constructor uses it for the initial type.
    if (!makeMediaType(iPosition, filter_->pixelFormatCount(), pmt,
                       "VirtualCameraPin::GetMediaTypeOld index,fmt,mode: ", __func__))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT VirtualCameraPin::CheckMediaType(const CMediaType *pmt)
{
    if (!pmt)
        return E_POINTER;
    std::lock_guard lock(filter_->mutex());
    VIDEOINFOHEADER header;
    if (pmt->majortype != MEDIATYPE_Video || pmt->formattype != FORMAT_VideoInfo || !readVideoInfo(*pmt, &header))
        return E_INVALIDARG;
    bool knownSubtype = false;
    // The subtype only has to match one of the filter's pixel formats. Width, height and frame
    // time must then match a mode; findMode gets a null output because only its answer is needed
    // here.
    for (const std::int32_t pixelFormat : filter_->pixelFormats())
        knownSubtype = knownSubtype || SubtypeOfPixelFormat(pixelFormat) == pmt->subtype;
    if (!knownSubtype)
        return E_INVALIDARG;
    if (!filter_->findMode(header.bmiHeader.biWidth, header.bmiHeader.biHeight, header.AvgTimePerFrame, nullptr))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT VirtualCameraPin::SetMediaType(const CMediaType *pmt)
{
    VX_LOG("SetMediaType");
    if (!pmt)
        return E_POINTER;
    VIDEOINFOHEADER header;
    if (!readVideoInfo(*pmt, &header))
        return E_FAIL;
    // The output pixel format is applied before the mode lookup, and a later failure returns
    // without restoring it.
    filter_->setOutputPixelFormat(pixelFormatOfSubtype(pmt->subtype));
    VideoMode mode{0, 0, 0};
    if (!filter_->findMode(header.bmiHeader.biWidth, header.bmiHeader.biHeight, header.AvgTimePerFrame, &mode)) {
        VX_LOG("SetMediaType: unsupported mode");
        return E_FAIL;
    }
    if (!filter_->setCurrentMode(mode))
        return E_FAIL;
    // The base class stores the type in m_mt only after the filter has accepted the mode, so m_mt
    // and the filter's current mode agree.
    return CSourceStream::SetMediaType(pmt);
}

HRESULT VirtualCameraPin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest)
{
    VX_LOG("m_mt DecideBufferSize");
    if (!pAlloc || !pRequest)
        return E_POINTER;
    std::lock_guard lock(filter_->mutex());
    VIDEOINFOHEADER header;
    if (!readVideoInfo(m_mt, &header))
        return E_FAIL;
    // One buffer of exactly one frame. An allocator that grants fewer bytes per buffer is refused,
    // because each sample must hold a whole frame; it may still return more than one buffer, which
    // is logged.
    pRequest->cBuffers = 1;
    pRequest->cbBuffer = static_cast<LONG>(header.bmiHeader.biSizeImage);
    ALLOCATOR_PROPERTIES actual{0, 0, 0, 0};
    const HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr) || actual.cbBuffer < pRequest->cbBuffer)
        return E_FAIL;
    VX_LOG("DecideBufferSize requested cBuffers=1, allocator returned " + std::to_string(actual.cBuffers)
           + ", cbBuffer=" + std::to_string(actual.cbBuffer));
    return S_OK;
}

HRESULT VirtualCameraPin::FillBuffer(IMediaSample *pSample)
{
    if (!pSample)
        return E_POINTER;
    std::lock_guard lock(filter_->mutex());
    const LONG size = pSample->GetSize();
    BYTE *memory = nullptr;
    if (FAILED(pSample->GetPointer(&memory)) || !memory)
        return E_FAIL;
    // Timestamps count 100 ns units since OnThreadStartPlay and are clamped so a sample never
    // starts before the previous one ended. With an interval of 333333 units, a last end of 666666
    // and a fill at 600000, start is 666666 and end is 999999.
    std::int64_t start = (steadyNs() - streamStart_) / 100;
    if (start < lastEndTime_)
        start = lastEndTime_;
    std::int64_t end
        = start + static_cast<std::int64_t>(FrameIntervalNs(static_cast<std::uint32_t>(filter_->currentFps())) / 100);
    pSample->SetTime(&start, &end);
    lastEndTime_ = end;
    // A non-positive sample size is passed as 0 rather than converted to a huge size_t.
    filter_->outputFrame(memory, size > 0 ? static_cast<std::size_t>(size) : 0);
    return S_OK;
}

HRESULT VirtualCameraPin::OnThreadStartPlay()
{
    VX_LOG("OnThreadStartPlay");
    // Resets the time base, so each streaming run's timestamps start near 0 and clamp against
    // nothing from an earlier run.
    lastEndTime_ = 0;
    streamStart_ = steadyNs();
    filter_->resetFrameStats();
    return S_OK;
}

HRESULT VirtualCameraPin::OnThreadDestroy()
{
    filter_->logFrameStats("OnThreadDestroy");
    return S_OK;
}

HRESULT VirtualCameraPin::DoBufferProcessingLoop()
{
    using namespace std::chrono;
    // Replaces the base loop to pace delivery itself. Each pass answers a pending command, gets a
    // sample, fills and delivers it, then sleeps until about one frame interval after the pass
    // began.
    try {
        VX_LOG("DoBufferProcessingLoop 1");
        OnThreadStartPlay();
        while (true) {
            Command com = CMD_INIT;
            if (CheckRequest(&com)) {
                VX_LOG("CheckRequest loop exit");
                // Run and pause are acknowledged and streaming continues. Stop breaks out without
                // a reply here and returns S_FALSE below; any other command gets E_UNEXPECTED.
                if (com == CMD_RUN || com == CMD_PAUSE) {
                    VX_LOG("com == CMD_RUN || com == CMD_PAUSE");
                    Reply(S_OK);
                    continue;
                }
                if (com == CMD_STOP)
                    break;
                VX_LOG("Unexpected command!!!");
                Reply(static_cast<DWORD>(E_UNEXPECTED));
                continue;
            }
            // A pin that is disconnected while running sends end-of-stream and returns S_FALSE.
            if (!IsConnected()) {
                VX_LOG("DoBufferProcessingLoop: Pin disconnected, exiting");
                DeliverEndOfStream();
                return S_FALSE;
            }

            // The deadline is taken before the buffer request, so time spent waiting for a buffer
            // and filling it counts toward the frame interval.
            std::int64_t deadline
                = steadyNs() + static_cast<std::int64_t>(FrameIntervalNs(static_cast<std::uint32_t>(filter_->currentFps())));
            IMediaSample *sample = nullptr;
            const HRESULT got = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            if (FAILED(got) || !sample) {
                // A request that succeeded without a sample is a failed
                // request: retried and logged like one, at most every 100 ms.
                const std::int64_t now = steadyNs();
                if (now - g_lastBufferFailureLog.load(std::memory_order_relaxed) >= 100000000) {
                    if (FAILED(got))
                        VX_LOG("GetDeliveryBuffer failed hr=0x" + hex32(static_cast<std::uint32_t>(got), "%08X"));
                    else
                        VX_LOG("pSample is nullptr after GetDeliveryBuffer!");
                    g_lastBufferFailureLog.store(now, std::memory_order_relaxed);
                }
                // The 1 ms sleep keeps a failing allocator from spinning the thread at full speed
                // between retries.
                std::this_thread::sleep_for(milliseconds(1));
                continue;
            }

            const HRESULT hr = FillBuffer(sample);
            if (hr == S_OK) {
                const HRESULT delivered = Deliver(sample);
                sample->Release();
                // Any result other than S_OK from Deliver ends the loop with S_OK and sends no
                // end-of-stream.
                if (delivered != S_OK) {
                    VX_LOG("Deliver() returned:" + std::to_string(delivered));
                    return S_OK;
                }
                // The wait ends 1 ms early, and each sleep rounds the remaining time up to whole
                // milliseconds. With a 33.33 ms interval and 5 ms already spent, 27.33 ms remain,
                // so the thread sleeps 28 ms and then rechecks.
                deadline -= 1000000;
                for (std::int64_t left = deadline - steadyNs(); left > 0; left = deadline - steadyNs())
                    std::this_thread::sleep_for(milliseconds((left + 999999) / 1000000));
            } else if (hr == S_FALSE) {
                VX_LOG("hr == S_FALSE");
                sample->Release();
                DeliverEndOfStream();
                return S_OK;
            } else {
                VX_LOG("hr wrong");
                sample->Release();
                VX_LOG("Error from FillBuffer:" + std::to_string(hr));
                DeliverEndOfStream();
                // Any other FillBuffer result aborts the graph with EC_ERRORABORT carrying that
                // HRESULT.
                m_pSource->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
    } catch (const std::exception &error) {
        // An exception on the streaming thread is logged and turned into S_FALSE rather than
        // propagated.
        VX_LOG(std::string("std::exception: ") + error.what());
    } catch (...) {
        VX_LOG("other exception");
    }
    VX_LOG("DoBufferProcessingLoop 2");
    return S_FALSE;
}

HRESULT VirtualCameraPin::SetFormat(AM_MEDIA_TYPE *pmt)
{
    VX_LOG("SetFormat");
    {
        std::lock_guard lock(filter_->mutex());
        // Allowed only while stopped. The copy gives CheckMediaType and SetMediaType a CMediaType
        // that owns its format block.
        if (!pmt || !IsStopped())
            return E_FAIL;
        const CMediaType copy(*pmt);
        if (CheckMediaType(&copy) != S_OK || FAILED(SetMediaType(&copy)))
            return E_FAIL;
        // The chosen format and mode are promoted in the filter's lists. formatFixed_ then limits
        // GetMediaType to the first modeCount indexes.
        filter_->promotePixelFormat(filter_->outputPixelFormat());
        filter_->promoteMode(filter_->currentMode());
        formatFixed_ = true;
    }
    // The graph reconnects under its own locks, which a host thread that
    // connects may hold while it waits for the filter's: the filter's lock
    // is not held across the reconnection.
    IPin *peer = nullptr;
    // Reconnects only when the pin is already connected; the peer pointer is released at once
    // because only its presence matters.
    if (SUCCEEDED(ConnectedTo(&peer)) && peer) {
        peer->Release();
        if (IFilterGraph *graph = m_pFilter->GetFilterGraph())
            graph->Reconnect(this);
    }
    return S_OK;
}

HRESULT VirtualCameraPin::GetFormat(AM_MEDIA_TYPE **ppmt)
{
    VX_LOG("m_mt GetFormat");
    if (!ppmt)
        return E_POINTER;
    std::lock_guard lock(filter_->mutex());
    *ppmt = CreateMediaType(&m_mt);
    return *ppmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT VirtualCameraPin::GetNumberOfCapabilities(int *piCount, int *piSize)
{
    if (!piCount || !piSize)
        return E_POINTER;
    std::lock_guard lock(filter_->mutex());
    *piCount = filter_->modeCount() * filter_->pixelFormatCount();
    *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT VirtualCameraPin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE **ppmt, BYTE *pSCC)
{
    if (!ppmt || !pSCC)
        return E_POINTER;
    std::lock_guard lock(filter_->mutex());
    const int modeCount = filter_->modeCount();
    if (iIndex < 0 || modeCount <= 0 || iIndex >= modeCount * filter_->pixelFormatCount())
        return E_INVALIDARG;
    CMediaType type(m_mt);
    // The copy keeps the connection type's other header fields; it needs a
    // whole header to write into.
    if (type.FormatLength() < kVideoInfoSize) {
        // The old bytes are taken from this separate copy once the larger block exists; the rest
        // of the block stays zero.
        const CMediaType current(m_mt);
        BYTE *block = type.AllocFormatBuffer(kVideoInfoSize);
        if (!block)
            return E_OUTOFMEMORY;
        std::memset(block, 0, kVideoInfoSize);
        if (current.Format())
            std::memcpy(block, current.Format(), current.FormatLength());
    }
    const VideoMode mode = filter_->modes()[static_cast<std::size_t>(iIndex % modeCount)];
    const std::int32_t pixelFormat = filter_->pixelFormatAt(iIndex, modeCount);
    VIDEOINFOHEADER header;
    std::memcpy(&header, type.Format(), kVideoInfoSize);
    FillVideoInfoHeader(&header, {pixelFormat, mode.width, mode.height, mode.fps});
    std::memcpy(type.Format(), &header, kVideoInfoSize);
    VX_LOG("GetStreamCaps index=" + std::to_string(iIndex) + " fmt=" + std::to_string(pixelFormat)
           + " mode=" + FormatMode(mode));
    const GUID subtype = SubtypeOfPixelFormat(pixelFormat);
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetTemporalCompression(FALSE);
    type.SetSampleSize(header.bmiHeader.biSizeImage);
    // cbFormat is set to exactly one header, so any extra bytes copied from m_mt are not reported.
    type.cbFormat = kVideoInfoSize;

    AM_MEDIA_TYPE *result = CreateMediaType(&type);
    if (!result)
        return E_OUTOFMEMORY;

    const auto interval = static_cast<LONGLONG>(header.AvgTimePerFrame);
    // Computed as frame bytes × fps and truncated to 32 bits before the LONG cast. For example, if
    // FrameSize gives 3110400 bytes at 30 fps, the result is 93312000.
    const auto bitsPerSecond = static_cast<LONG>(static_cast<std::uint32_t>(
        FrameSize(pixelFormat, mode.width, mode.height) * static_cast<std::uint64_t>(mode.fps)));
    VIDEO_STREAM_CONFIG_CAPS caps{};
    caps.guid = FORMAT_VideoInfo;
    caps.VideoStandard = 0;
    // Input, crop and output sizes are all the mode's size, and the minimum and maximum intervals
    // are equal, so each capability describes exactly one mode.
    caps.InputSize = caps.MinCroppingSize = caps.MaxCroppingSize = SIZE{mode.width, mode.height};
    caps.CropGranularityX = mode.width;
    caps.CropGranularityY = mode.height;
    caps.CropAlignX = caps.CropAlignY = 0;
    caps.MinOutputSize = caps.MaxOutputSize = SIZE{mode.width, mode.height};
    caps.MinFrameInterval = caps.MaxFrameInterval = interval;
    caps.MinBitsPerSecond = caps.MaxBitsPerSecond = bitsPerSecond;
    // pSCC must hold sizeof(VIDEO_STREAM_CONFIG_CAPS) bytes, the size GetNumberOfCapabilities
    // reports.
    std::memcpy(pSCC, &caps, sizeof caps);
    *ppmt = result;
    return S_OK;
}

HRESULT VirtualCameraPin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD)
{
    // No property can be written.
    return E_NOTIMPL;
}

HRESULT VirtualCameraPin::Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID /*pInstanceData*/,
                              DWORD /*cbInstanceData*/, LPVOID pPropData, DWORD cbPropData, DWORD *pcbReturned)
{
    std::lock_guard lock(filter_->mutex());
    if (guidPropSet != AMPROPSETID_Pin)
        return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    if (dwPropID != AMPROPERTY_PIN_CATEGORY)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    // The size check comes before the pointer check, so a short buffer gives E_UNEXPECTED even
    // when the pointers are null.
    if (cbPropData < sizeof(GUID))
        return E_UNEXPECTED;
    if (!pPropData || !pcbReturned)
        return E_POINTER;
    std::memcpy(pPropData, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
    *pcbReturned = sizeof(GUID);
    return S_OK;
}

HRESULT VirtualCameraPin::QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD *pTypeSupport)
{
    std::lock_guard lock(filter_->mutex());
    if (guidPropSet != AMPROPSETID_Pin)
        return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    if (dwPropID != AMPROPERTY_PIN_CATEGORY)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    if (!pTypeSupport)
        return E_POINTER;
    *pTypeSupport = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

} // namespace vx
