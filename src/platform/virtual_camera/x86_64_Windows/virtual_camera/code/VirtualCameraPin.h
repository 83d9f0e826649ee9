#pragma once

// The virtual camera's output pin: a capture pin that offers the filter's
// modes and formats as media types, lets the host choose one, sizes one
// buffer to it and runs the streaming thread that fills a time-stamped
// sample per frame interval.

#include "MediaTool.h"

#include "dshow/amvideo.h"
#include "dshow/source.h"

#include <cstdint>

namespace vx {

class VirtualCameraFilter;
struct VideoMode;

// Writes the VIDEOINFOHEADER fields of one output format; the others are
// left as they are.
void FillVideoInfoHeader(VIDEOINFOHEADER *header, const VideoFormat &format);

class VirtualCameraPin : public CSourceStream, public IAMStreamConfig, public IKsPropertySet
{
public:
    VirtualCameraPin(VirtualCameraFilter *filter, HRESULT *phr);
    ~VirtualCameraPin() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    using CSourceStream::GetMediaType;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT GetMediaTypeOld(int iPosition, CMediaType *pmt);
    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT SetMediaType(const CMediaType *pmt) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest) override;

    // IAMStreamConfig
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE *pmt) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE **ppmt) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int *piCount, int *piSize) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int iIndex, AM_MEDIA_TYPE **ppmt, BYTE *pSCC) override;

    // IKsPropertySet
    HRESULT STDMETHODCALLTYPE Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData,
                                  LPVOID pPropData, DWORD cbPropData) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData,
                                  LPVOID pPropData, DWORD cbPropData, DWORD *pcbReturned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD *pTypeSupport) override;

protected:
    HRESULT FillBuffer(IMediaSample *pSample) override;
    HRESULT OnThreadDestroy() override;
    HRESULT OnThreadStartPlay() override;
    HRESULT DoBufferProcessingLoop() override;

private:
    // Media type `index` when the first `formatCount` pixel formats are
    // offered, logged with `message` under `function`; false when out of
    // range.
    bool makeMediaType(int index, int formatCount, CMediaType *pmt, const char *message, const char *function);

    VirtualCameraFilter *filter_;
    std::int64_t lastEndTime_ = 0;
    std::int64_t streamStart_ = 0;
    bool formatFixed_ = false;
};

} // namespace vx
