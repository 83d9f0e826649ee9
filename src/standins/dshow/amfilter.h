#pragma once

// The DirectShow filter and pin base classes: the filter's state and pins,
// pin connection with media-type agreement, the output pin's allocator
// negotiation and delivery, and a memory allocator with its media samples.

#include "dshow/combase.h"
#include "dshow/mtype.h"
#include "dshow/strmif.h"
#include "dshow/wxutil.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup
{
public:
    // `lock` guards the filter's state and the connections of its pins.
    CBaseFilter(LPCWSTR objectName, LPUNKNOWN outer, CCritSec *lock, REFCLSID clsid);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *pClsID) override;

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD dwMSecs, FILTER_STATE *State) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *pClock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **pClock) override;

    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin **ppPin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO *pInfo) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *pGraph, LPCWSTR pName) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR *pVendorInfo) override;

    // IAMovieSetup: filters of this layer register through their library's
    // entry points, so there is nothing to do here (S_FALSE).
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

    virtual int GetPinCount() = 0;
    virtual CBasePin *GetPin(int n) = 0;

    bool IsStopped() const { return m_State == State_Stopped; }
    bool IsActive() const { return m_State != State_Stopped; }

    // The graph the filter has joined (not a counted reference), or null.
    IFilterGraph *GetFilterGraph() const { return m_pGraph; }
    // Passes an event to the graph's event sink; E_NOTIMPL without one.
    HRESULT NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2);

protected:
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    IReferenceClock *m_pClock = nullptr;
    REFERENCE_TIME m_tStart = 0;
    CLSID m_clsid;
    CCritSec *m_pLock;
    std::u16string m_name;
    IFilterGraph *m_pGraph = nullptr;
    IMediaEventSink *m_pSink = nullptr;
};

class CBasePin : public CUnknown, public IPin
{
public:
    CBasePin(LPCWSTR objectName, CBaseFilter *filter, CCritSec *lock, HRESULT *phr, LPCWSTR pinName,
             PIN_DIRECTION direction);
    ~CBasePin() override;

    // A pin's references are its filter's.
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **pPin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *pmt) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *pInfo) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *pPinDir) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR *Id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *pmt) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **ppEnum) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **apPin, ULONG *nPin) override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // S_OK for a type the pin accepts.
    virtual HRESULT CheckMediaType(const CMediaType *pmt) = 0;
    // Stores the type of a connection that is being made.
    virtual HRESULT SetMediaType(const CMediaType *pmt);
    // The pin's preferred types by position: S_OK, or VFW_S_NO_MORE_ITEMS /
    // an error past the last one.
    virtual HRESULT GetMediaType(int iPosition, CMediaType *pMediaType);
    virtual HRESULT CheckConnect(IPin *pPin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin *pReceivePin);
    // State changes of the filter, for connected pins.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME tStart);

    bool IsConnected() const { return m_Connected != nullptr; }
    IPin *GetConnected() const { return m_Connected; }
    bool IsStopped() const { return m_pFilter->IsStopped(); }
    const std::u16string &Name() const { return m_pinName; }

protected:
    HRESULT AgreeMediaType(IPin *pReceivePin, const CMediaType *pmt);
    HRESULT TryMediaTypes(IPin *pReceivePin, const CMediaType *pmt, IEnumMediaTypes *pEnum);
    HRESULT AttemptConnection(IPin *pReceivePin, const CMediaType *pmt);
    HRESULT DisconnectInternal();

    const std::u16string m_pinName;
    IPin *m_Connected = nullptr;
    const PIN_DIRECTION m_dir;
    CCritSec *m_pLock;
    CBaseFilter *m_pFilter;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0x7FFFFFFFFFFFFFFF;
    double m_dRate = 1.0;
    bool m_bTryMyTypesFirst = false;
};

class CMemAllocator;

// A buffer of a CMemAllocator. Its last Release hands it back to the
// allocator.
class CMediaSample : public IMediaSample
{
public:
    CMediaSample(CMemAllocator *allocator, BYTE *buffer, LONG size);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample &) = delete;
    CMediaSample &operator=(const CMediaSample &) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetPointer(BYTE **ppBuffer) override;
    LONG STDMETHODCALLTYPE GetSize() override;
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bIsSyncPoint) override;
    HRESULT STDMETHODCALLTYPE IsPreroll() override;
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bIsPreroll) override;
    LONG STDMETHODCALLTYPE GetActualDataLength() override;
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE **ppMediaType) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE *pMediaType) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bDiscontinuity) override;
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd) override;

private:
    friend class CMemAllocator;
    // Clears what a sample carried when it goes back to the allocator.
    void reset();

    enum Flag : DWORD {
        SyncPoint = 0x1,
        Preroll = 0x2,
        Discontinuity = 0x4,
        TimeValid = 0x8,
        StopValid = 0x10,
        MediaTimeValid = 0x20,
    };

    std::atomic<LONG> m_cRef{0};
    CMemAllocator *const m_pAllocator;
    BYTE *const m_pBuffer;
    const LONG m_cbBuffer;
    LONG m_lActual;
    DWORD m_dwFlags = 0;
    REFERENCE_TIME m_Start = 0;
    REFERENCE_TIME m_End = 0;
    LONGLONG m_MediaStart = 0;
    LONGLONG m_MediaEnd = 0;
    AM_MEDIA_TYPE *m_pMediaType = nullptr;
};

// An allocator of samples in ordinary memory. Each outstanding sample holds
// a reference on the allocator.
class CMemAllocator : public CUnknown, public IMemAllocator
{
public:
    CMemAllocator(LPCWSTR objectName, LPUNKNOWN outer, HRESULT *phr);
    ~CMemAllocator() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES *pProps) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME *pStartTime, REFERENCE_TIME *pEndTime,
                                        DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample *pBuffer) override;

private:
    void freeLocked();

    std::mutex m_mutex;
    std::condition_variable m_bufferFree;
    ALLOCATOR_PROPERTIES m_props{0, 0, 0, 0};
    bool m_bCommitted = false;
    bool m_bChanged = false;
    BYTE *m_pMemory = nullptr;
    std::vector<std::unique_ptr<CMediaSample>> m_samples;
    std::vector<CMediaSample *> m_free;
};

class CBaseOutputPin : public CBasePin
{
public:
    CBaseOutputPin(LPCWSTR objectName, CBaseFilter *filter, CCritSec *lock, HRESULT *phr, LPCWSTR pinName);
    ~CBaseOutputPin() override;

    HRESULT CheckConnect(IPin *pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin *pReceivePin) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Agrees on an allocator with the input pin: the input pin's own when it
    // offers one that takes the pin's buffer size, else one of this layer.
    virtual HRESULT DecideAllocator(IMemInputPin *pPin, IMemAllocator **ppAlloc);
    // Sets the allocator's buffer count and size; `pprop` holds what the
    // input pin asked for.
    virtual HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pprop) = 0;
    virtual HRESULT InitAllocator(IMemAllocator **ppAlloc);

    HRESULT GetDeliveryBuffer(IMediaSample **ppSample, REFERENCE_TIME *pStartTime, REFERENCE_TIME *pEndTime,
                              DWORD dwFlags);
    HRESULT Deliver(IMediaSample *pSample);
    HRESULT DeliverEndOfStream();

    // An output pin receives none of these.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

protected:
    IMemAllocator *m_pAllocator = nullptr;
    IMemInputPin *m_pInputPin = nullptr;
};
