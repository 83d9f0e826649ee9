#pragma once

// A host for the virtual camera filter library, as a DirectShow graph uses
// it: the library loaded by its path, a graph that filters join, and a sink
// filter whose input pin accepts a chosen format and keeps what arrives.
// Written against the host's own copy of the DirectShow layer.

#include "dshow/streams.h"
#include "dshow/winreg.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavro::test {

// The filter library loaded with dlopen, with its six entry points.
class FilterLibrary
{
public:
    explicit FilterLibrary(const std::string &path);
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary &) = delete;
    FilterLibrary &operator=(const FilterLibrary &) = delete;

    bool loaded() const { return handle_ != nullptr; }

    HRESULT (*DllGetClassObject)(REFCLSID, REFIID, void **) = nullptr;
    HRESULT (*DllCanUnloadNow)() = nullptr;
    HRESULT (*DllRegisterServer)() = nullptr;
    HRESULT (*DllUnregisterServer)() = nullptr;
    HRESULT (*DllInstall)(BOOL, LPCWSTR) = nullptr;
    BOOL (*DllMain)(HINSTANCE, DWORD, LPVOID) = nullptr;

private:
    void *handle_ = nullptr;
};

// One sample as the sink received it.
struct ReceivedSample
{
    HRESULT timeResult;
    REFERENCE_TIME start;
    REFERENCE_TIME end;
    std::chrono::steady_clock::time_point arrival;
    std::vector<std::uint8_t> data;
};

// An allocator that the sink offers to the output pin; it can grant other
// buffer counts or sizes than requested, refuse, or report the requested
// size while handing out smaller buffers.
class OfferedAllocator : public CMemAllocator
{
public:
    struct Behaviour
    {
        LONG buffers = 0; // granted buffer count; 0: as requested
        LONG shrinkBy = 0; // bytes taken off every buffer
        bool reportRequestedSize = false; // hide the shrinking
        bool refuse = false; // SetProperties fails
        int nullSamples = 0; // requests answered with success and no sample
    };

    explicit OfferedAllocator(Behaviour behaviour);
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME *pStartTime,
                                        REFERENCE_TIME *pEndTime, DWORD dwFlags) override;
    // The requests answered without a sample so far.
    int nullSamplesGiven() const { return nullGiven_.load(); }

private:
    Behaviour behaviour_;
    std::atomic<int> nullGiven_{0};
};

class SinkFilter;

class SinkPin : public CBasePin, public IMemInputPin
{
public:
    SinkPin(SinkFilter *filter, CCritSec *lock);
    ~SinkPin() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator **ppAllocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator *pAllocator, BOOL bReadOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES *pProps) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample *pSample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample **pSamples, LONG nSamples, LONG *nSamplesProcessed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    // Accept only this type (major type, subtype, format type, size and
    // frame interval); without one, any video type.
    void accept(const CMediaType &type) { accepted_ = type; }
    void offerAllocator(OfferedAllocator::Behaviour behaviour);
    IMemAllocator *offeredAllocator() const { return offered_; }
    IMemAllocator *notifiedAllocator() const { return notified_; }
    const CMediaType &connectionType() const { return m_mt; }

    // Waits until `count` samples are kept; false on timeout.
    bool waitForSamples(std::size_t count, std::chrono::milliseconds timeout);
    // Waits for a sample for which `match` holds; drops it and the samples
    // before it.
    template<typename Match>
    bool waitForSample(Match match, std::chrono::milliseconds timeout, ReceivedSample *found);
    std::vector<ReceivedSample> takeSamples();
    int endOfStreams() const;

private:
    std::optional<CMediaType> accepted_;
    IMemAllocator *offered_ = nullptr;
    IMemAllocator *notified_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<ReceivedSample> samples_;
    int endOfStreams_ = 0;
};

class SinkFilter : public CBaseFilter
{
public:
    // A new sink holding one reference.
    static SinkFilter *create();

    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override;
    SinkPin *pin() { return &pin_; }

private:
    SinkFilter();

    CCritSec lock_;
    SinkPin pin_;
};

// The filter graph: filters join it, it connects, reconnects on request,
// runs and stops them, and keeps the events they report.
class TestGraph final : public IFilterGraph, public IMediaEventSink
{
public:
    // A new graph holding one reference.
    static TestGraph *create();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter *pFilter, LPCWSTR pName) override;
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter *pFilter) override;
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters **ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR pName, IBaseFilter **ppFilter) override;
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin *ppinOut, IPin *ppinIn, const AM_MEDIA_TYPE *pmt) override;
    HRESULT STDMETHODCALLTYPE Reconnect(IPin *ppin) override;
    HRESULT STDMETHODCALLTYPE Disconnect(IPin *ppin) override;
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override;

    HRESULT STDMETHODCALLTYPE Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

    // Every filter of the graph, downstream first for running.
    HRESULT run();
    HRESULT pause();
    HRESULT stop();
    // Takes every filter out of the graph.
    void clear();

    // Reconnections run on a thread of the graph's own, as a graph
    // reconnecting asynchronously does; the call waits for it.
    void reconnectOnAnotherThread(bool on) { reconnectOnThread_ = on; }
    int reconnects() const { return reconnects_; }
    HRESULT lastReconnect() const { return lastReconnect_; }
    std::vector<LONG> events() const;

private:
    TestGraph() = default;
    ~TestGraph();

    std::atomic<LONG> refs_{0};
    std::vector<IBaseFilter *> filters_;
    HRESULT reconnect(IPin *ppin);

    bool reconnectOnThread_ = false;
    int reconnects_ = 0;
    HRESULT lastReconnect_ = S_OK;
    mutable std::mutex eventMutex_;
    std::vector<LONG> events_;
};

// A FORMAT_VideoInfo media type of the given subtype, size and frame
// interval, with the image size of `bitsPerPixel`.
CMediaType VideoType(const GUID &subtype, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame, WORD bitsPerPixel);
// The header of a video media type.
VIDEOINFOHEADER VideoInfo(const AM_MEDIA_TYPE &type);

// The filter's first pin, with a reference.
IPin *FirstPin(IBaseFilter *filter);

// Registry reads through the host's copy of the registry layer.
bool KeyExists(HKEY root, const std::u16string &path);
std::optional<std::string> ReadValue(HKEY root, const std::u16string &path, const char16_t *name, DWORD *type);

template<typename Match>
bool SinkPin::waitForSample(Match match, std::chrono::milliseconds timeout, ReceivedSample *found)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    while (true) {
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            if (match(samples_[i])) {
                if (found)
                    *found = samples_[i];
                samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return true;
            }
        }
        samples_.clear();
        if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && samples_.empty())
            return false;
    }
}

} // namespace tavro::test
