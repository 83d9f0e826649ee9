#include "FilterHost.h"

#include "dshow/wstring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <dlfcn.h>

namespace tavro::test {

// ---- FilterLibrary ----------------------------------------------------------

FilterLibrary::FilterLibrary(const std::string &path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    // A library that fails to open leaves every entry point null and loaded() false.
    if (!handle_)
        return;
    const auto entry = [this](const char *name) { return dlsym(handle_, name); };
    DllGetClassObject = reinterpret_cast<decltype(DllGetClassObject)>(entry("DllGetClassObject"));
    DllCanUnloadNow = reinterpret_cast<decltype(DllCanUnloadNow)>(entry("DllCanUnloadNow"));
    DllRegisterServer = reinterpret_cast<decltype(DllRegisterServer)>(entry("DllRegisterServer"));
    DllUnregisterServer = reinterpret_cast<decltype(DllUnregisterServer)>(entry("DllUnregisterServer"));
    DllInstall = reinterpret_cast<decltype(DllInstall)>(entry("DllInstall"));
    DllMain = reinterpret_cast<decltype(DllMain)>(entry("DllMain"));
    // All six entry points are required. If any one is missing, the library is closed again and
    // loaded() reports false.
    if (!DllGetClassObject || !DllCanUnloadNow || !DllRegisterServer || !DllUnregisterServer || !DllInstall
        || !DllMain) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

FilterLibrary::~FilterLibrary()
{
    if (handle_)
        dlclose(handle_);
}

// ---- OfferedAllocator --------------------------------------------------------

OfferedAllocator::OfferedAllocator(Behaviour behaviour)
    : CMemAllocator(u"Sink allocator", nullptr, nullptr)
    , behaviour_(behaviour)
{
}

HRESULT OfferedAllocator::SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual)
{
    if (!pRequest || !pActual)
        return E_POINTER;
    // With refuse set, every SetProperties call is rejected, so the output pin has to cope with a
    // downstream allocator it cannot configure.
    if (behaviour_.refuse)
        return E_FAIL;
    // The request is bent before the base allocator sees it. For example, a request for 4 buffers
    // of 1000 bytes, with buffers = 2 and shrinkBy = 100, reaches CMemAllocator as 2 buffers of
    // 900 bytes.
    ALLOCATOR_PROPERTIES granted = *pRequest;
    if (behaviour_.buffers > 0)
        granted.cBuffers = behaviour_.buffers;
    granted.cbBuffer -= behaviour_.shrinkBy;
    const HRESULT hr = CMemAllocator::SetProperties(&granted, pActual);
    // With reportRequestedSize the caller is told the requested size (1000 in the example) while
    // the buffers really hold the shrunk size (900).
    if (SUCCEEDED(hr) && behaviour_.reportRequestedSize)
        pActual->cbBuffer = pRequest->cbBuffer;
    return hr;
}

HRESULT OfferedAllocator::GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME *pStartTime, REFERENCE_TIME *pEndTime,
                                    DWORD dwFlags)
{
    // The first nullSamples calls that pass a non-null out pointer succeed but give no sample.
    // nullGiven_ counts them so tests can read how many were handed out.
    if (ppBuffer && nullGiven_.load() < behaviour_.nullSamples) {
        ++nullGiven_;
        *ppBuffer = nullptr;
        return S_OK;
    }
    return CMemAllocator::GetBuffer(ppBuffer, pStartTime, pEndTime, dwFlags);
}

// ---- SinkPin -------------------------------------------------------------------

SinkPin::SinkPin(SinkFilter *filter, CCritSec *lock)
    : CBasePin(u"Sink input", filter, lock, nullptr, u"In", PINDIR_INPUT)
{
}

SinkPin::~SinkPin()
{
    // Drops the references taken in offerAllocator and NotifyAllocator.
    if (offered_)
        offered_->Release();
    if (notified_)
        notified_->Release();
}

HRESULT SinkPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    // IMemInputPin is implemented by the pin itself, so it is handed out through the pin's
    // non-delegating QueryInterface and shares the pin's reference count.
    if (riid == IID_IMemInputPin)
        return GetInterface(static_cast<IMemInputPin *>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT SinkPin::CheckMediaType(const CMediaType *pmt)
{
    if (!pmt)
        return E_POINTER;
    // With no type set by accept(), any video major type is taken, whatever its subtype or format.
    if (!accepted_)
        return pmt->majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    // A format block shorter than VIDEOINFOHEADER is refused here, before any header is compared.
    if (pmt->majortype != accepted_->majortype || pmt->subtype != accepted_->subtype
        || pmt->formattype != accepted_->formattype || pmt->cbFormat < sizeof(VIDEOINFOHEADER))
        return S_FALSE;
    const VIDEOINFOHEADER wanted = VideoInfo(*accepted_);
    const VIDEOINFOHEADER offered = VideoInfo(*pmt);
    // Only width, height and frame interval are compared; bit count and image size may differ from
    // the accepted type.
    return wanted.bmiHeader.biWidth == offered.bmiHeader.biWidth
            && wanted.bmiHeader.biHeight == offered.bmiHeader.biHeight
            && wanted.AvgTimePerFrame == offered.AvgTimePerFrame
        ? S_OK
        : S_FALSE;
}

HRESULT SinkPin::GetMediaType(int /*iPosition*/, CMediaType * /*pmt*/)
{
    // The pin proposes no types of its own, so a connection uses a type offered by the output pin
    // that CheckMediaType accepts.
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT SinkPin::EndOfStream()
{
    std::lock_guard lock(mutex_);
    // End of stream is counted, not queued with the samples. Waking the waiters makes a
    // waitForSamples predicate run again, though that predicate looks only at samples.
    ++endOfStreams_;
    arrived_.notify_all();
    return S_OK;
}

HRESULT SinkPin::BeginFlush()
{
    return S_OK;
}

HRESULT SinkPin::EndFlush()
{
    return S_OK;
}

// Without offerAllocator the caller gets a null pointer and VFW_E_NO_ALLOCATOR, which leaves the
// output pin to use an allocator of its own. Otherwise it gets the offered allocator with one
// added reference.
HRESULT SinkPin::GetAllocator(IMemAllocator **ppAllocator)
{
    if (!ppAllocator)
        return E_POINTER;
    *ppAllocator = offered_;
    if (!offered_)
        return VFW_E_NO_ALLOCATOR;
    offered_->AddRef();
    return S_OK;
}

HRESULT SinkPin::NotifyAllocator(IMemAllocator *pAllocator, BOOL /*bReadOnly*/)
{
    if (!pAllocator)
        return E_POINTER;
    // The new allocator is referenced before the old one is released, so notifying the same
    // allocator twice never drops its count to zero in between.
    pAllocator->AddRef();
    if (notified_)
        notified_->Release();
    notified_ = pAllocator;
    return S_OK;
}

HRESULT SinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES * /*pProps*/)
{
    return E_NOTIMPL;
}

HRESULT SinkPin::Receive(IMediaSample *pSample)
{
    if (!pSample)
        return E_POINTER;
    ReceivedSample sample;
    // The arrival time is taken on entry, before waiting for the lock, so tests can measure how
    // deliveries are paced.
    sample.arrival = std::chrono::steady_clock::now();
    // The GetTime result is kept with the times so tests can tell when a sample carries no time
    // stamp.
    sample.timeResult = pSample->GetTime(&sample.start, &sample.end);
    BYTE *data = nullptr;
    if (SUCCEEDED(pSample->GetPointer(&data)) && data) {
        const LONG length = pSample->GetActualDataLength();
        // A negative actual length is clamped to zero, giving an empty copy. The bytes are copied
        // because the pin keeps no reference to the sample.
        sample.data.assign(data, data + std::max<LONG>(length, 0));
    }
    // Only the push and the wake-up run under the mutex; the copy above runs unlocked.
    std::lock_guard lock(mutex_);
    samples_.push_back(std::move(sample));
    arrived_.notify_all();
    return S_OK;
}

HRESULT SinkPin::ReceiveMultiple(IMediaSample **pSamples, LONG nSamples, LONG *nSamplesProcessed)
{
    if (!pSamples || !nSamplesProcessed)
        return E_POINTER;
    *nSamplesProcessed = 0;
    // Samples are passed one by one. On the first result other than S_OK the loop stops, and
    // *nSamplesProcessed holds how many were taken before it.
    for (LONG i = 0; i < nSamples; ++i) {
        const HRESULT hr = Receive(pSamples[i]);
        if (hr != S_OK)
            return hr;
        ++*nSamplesProcessed;
    }
    return S_OK;
}

HRESULT SinkPin::ReceiveCanBlock()
{
    // S_FALSE tells the output pin that Receive does not block.
    return S_FALSE;
}

void SinkPin::offerAllocator(OfferedAllocator::Behaviour behaviour)
{
    auto *allocator = new OfferedAllocator(behaviour);
    // The pin keeps the allocator's single reference, released when another allocator is offered
    // or in the destructor.
    allocator->NonDelegatingAddRef();
    if (offered_)
        offered_->Release();
    offered_ = allocator;
}

bool SinkPin::waitForSamples(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // Returns true as soon as at least count samples are kept, even if the timeout has also run
    // out. The samples stay queued for takeSamples or waitForSample.
    return arrived_.wait_for(lock, timeout, [&] { return samples_.size() >= count; });
}

std::vector<ReceivedSample> SinkPin::takeSamples()
{
    std::lock_guard lock(mutex_);
    // Hands over the queue and leaves it empty, so the next wait counts only samples that arrive
    // later.
    return std::exchange(samples_, {});
}

int SinkPin::endOfStreams() const
{
    std::lock_guard lock(mutex_);
    return endOfStreams_;
}

// ---- SinkFilter ----------------------------------------------------------------

SinkFilter::SinkFilter()
    : CBaseFilter(u"Sink", nullptr, &lock_, CLSID_NULL)
    , pin_(this, &lock_)
{
}

SinkFilter *SinkFilter::create()
{
    auto *sink = new SinkFilter;
    // The caller owns this one reference and must release it; a graph the sink joins takes a
    // reference of its own.
    sink->NonDelegatingAddRef();
    return sink;
}

CBasePin *SinkFilter::GetPin(int n)
{
    // The filter has exactly one pin, at index 0; any other index gives null.
    return n == 0 ? &pin_ : nullptr;
}

// ---- TestGraph -----------------------------------------------------------------

TestGraph *TestGraph::create()
{
    auto *graph = new TestGraph;
    // A new graph starts at zero references, so create returns it holding one that the caller must
    // release.
    graph->AddRef();
    return graph;
}

TestGraph::~TestGraph()
{
    // Removing the filters disconnects, detaches and releases each of them before the graph's
    // memory goes.
    clear();
}

HRESULT TestGraph::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    // IUnknown is answered with the IFilterGraph base, so both interfaces share one identity.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph)
        return GetInterface(static_cast<IFilterGraph *>(this), ppv);
    if (riid == IID_IMediaEventSink)
        return GetInterface(static_cast<IMediaEventSink *>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG TestGraph::AddRef()
{
    return static_cast<ULONG>(++refs_);
}

ULONG TestGraph::Release()
{
    const LONG left = --refs_;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT TestGraph::AddFilter(IBaseFilter *pFilter, LPCWSTR pName)
{
    if (!pFilter)
        return E_POINTER;
    // The graph keeps a reference for as long as the filter is in filters_. The filter stays
    // listed even when JoinFilterGraph fails.
    pFilter->AddRef();
    filters_.push_back(pFilter);
    return pFilter->JoinFilterGraph(this, pName);
}

HRESULT TestGraph::RemoveFilter(IBaseFilter *pFilter)
{
    const auto it = std::find(filters_.begin(), filters_.end(), pFilter);
    if (it == filters_.end())
        return VFW_E_NOT_FOUND;
    // A filter leaves the graph with its connections broken.
    IEnumPins *pins = nullptr;
    if (SUCCEEDED(pFilter->EnumPins(&pins)) && pins) {
        IPin *pin = nullptr;
        ULONG fetched = 0;
        // Each connected pin and its peer are both disconnected, since Disconnect on a pin breaks
        // only that pin's side of the link. The references from Next and ConnectedTo are released
        // as each pin is done.
        while (pins->Next(1, &pin, &fetched) == S_OK && pin) {
            IPin *peer = nullptr;
            if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
                peer->Disconnect();
                peer->Release();
            }
            pin->Disconnect();
            pin->Release();
        }
        pins->Release();
    }
    // The filter is told it has left the graph before the graph releases its reference, which may
    // be the last one.
    pFilter->JoinFilterGraph(nullptr, nullptr);
    filters_.erase(it);
    pFilter->Release();
    return S_OK;
}

HRESULT TestGraph::EnumFilters(IEnumFilters **)
{
    return E_NOTIMPL;
}

HRESULT TestGraph::FindFilterByName(LPCWSTR, IBaseFilter **)
{
    return E_NOTIMPL;
}

HRESULT TestGraph::ConnectDirect(IPin *ppinOut, IPin *ppinIn, const AM_MEDIA_TYPE *pmt)
{
    if (!ppinOut || !ppinIn)
        return E_POINTER;
    // The connection is driven from the output pin; a null pmt leaves the type to the pins'
    // negotiation.
    return ppinOut->Connect(ppinIn, pmt);
}

HRESULT TestGraph::Reconnect(IPin *ppin)
{
    if (!reconnectOnThread_)
        return reconnect(ppin);
    HRESULT result = E_FAIL;
    // The lambda captures by reference; join() before returning keeps result and ppin alive for
    // the worker.
    std::thread worker([&] { result = reconnect(ppin); });
    worker.join();
    return result;
}

HRESULT TestGraph::reconnect(IPin *ppin)
{
    // Every call is counted, including calls that fail because the pin is not connected.
    ++reconnects_;
    IPin *peer = nullptr;
    if (!ppin || FAILED(ppin->ConnectedTo(&peer)) || !peer)
        return lastReconnect_ = VFW_E_NOT_CONNECTED;
    PIN_DIRECTION direction = PINDIR_INPUT;
    ppin->QueryDirection(&direction);
    // Either end of the connection can be passed; the direction query decides which of ppin and
    // its peer is the output.
    IPin *output = direction == PINDIR_OUTPUT ? ppin : peer;
    IPin *input = direction == PINDIR_OUTPUT ? peer : ppin;
    // Both sides are disconnected, then the output pin connects with no media type. The type is
    // negotiated again, and the sink's current accepted type decides.
    output->Disconnect();
    input->Disconnect();
    lastReconnect_ = output->Connect(input, nullptr);
    peer->Release();
    return lastReconnect_;
}

HRESULT TestGraph::Disconnect(IPin *ppin)
{
    return ppin ? ppin->Disconnect() : E_POINTER;
}

HRESULT TestGraph::SetDefaultSyncSource()
{
    return E_NOTIMPL;
}

HRESULT TestGraph::Notify(LONG EventCode, LONG_PTR, LONG_PTR)
{
    // Filters may report events from their own threads, so the list is guarded by its own mutex.
    std::lock_guard lock(eventMutex_);
    events_.push_back(EventCode);
    return S_OK;
}

HRESULT TestGraph::run()
{
    // Filters start in reverse order of addition, so a graph built source first starts its
    // downstream filters first. The first failure stops the loop and leaves the filters already
    // started running.
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
        if (const HRESULT hr = (*it)->Run(0); FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT TestGraph::pause()
{
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
        if (const HRESULT hr = (*it)->Pause(); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Stop goes to every filter in order of addition, even after a failure, and returns the last
// failing result or S_OK.
HRESULT TestGraph::stop()
{
    HRESULT result = S_OK;
    for (IBaseFilter *filter : filters_) {
        if (const HRESULT hr = filter->Stop(); FAILED(hr))
            result = hr;
    }
    return result;
}

void TestGraph::clear()
{
    // RemoveFilter erases the filter each time, so the loop ends once the list is empty.
    while (!filters_.empty())
        RemoveFilter(filters_.back());
}

std::vector<LONG> TestGraph::events() const
{
    std::lock_guard lock(eventMutex_);
    // Returns a copy taken under the lock, so callers can read it while filters keep notifying.
    return events_;
}

// ---- helpers -------------------------------------------------------------------

CMediaType VideoType(const GUID &subtype, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame, WORD bitsPerPixel)
{
    CMediaType type;
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER header{};
    header.AvgTimePerFrame = avgTimePerFrame;
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = bitsPerPixel;
    // The image size is |width x height| x bits / 8. The absolute value lets a negative, top-down
    // height give a positive size. For example, 640 x 480 at 16 bits gives 614400 bytes.
    header.bmiHeader.biSizeImage = static_cast<DWORD>(std::abs(width * height) * bitsPerPixel / 8);
    type.SetFormat(reinterpret_cast<const BYTE *>(&header), sizeof header);
    type.SetSampleSize(header.bmiHeader.biSizeImage);
    return type;
}

VIDEOINFOHEADER VideoInfo(const AM_MEDIA_TYPE &type)
{
    VIDEOINFOHEADER header{};
    // A missing or too short format block yields an all-zero header rather than a partial copy.
    if (type.pbFormat && type.cbFormat >= sizeof header)
        std::memcpy(&header, type.pbFormat, sizeof header);
    return header;
}

IPin *FirstPin(IBaseFilter *filter)
{
    IEnumPins *pins = nullptr;
    // Returns null when the filter cannot enumerate its pins or has none. Otherwise the caller
    // owns the pin's reference from Next.
    if (FAILED(filter->EnumPins(&pins)) || !pins)
        return nullptr;
    IPin *pin = nullptr;
    ULONG fetched = 0;
    if (pins->Next(1, &pin, &fetched) != S_OK)
        pin = nullptr;
    pins->Release();
    return pin;
}

bool KeyExists(HKEY root, const std::u16string &path)
{
    HKEY key = nullptr;
    // The key is opened only to test that it exists, and it is closed at once.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::optional<std::string> ReadValue(HKEY root, const std::u16string &path, const char16_t *name, DWORD *type)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD size = 0;
    std::optional<std::string> value;
    // The first query passes no buffer to learn the value's size. The second reads into a buffer
    // of that size, and the result is cut to the size the second call reports.
    if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) == ERROR_SUCCESS) {
        std::string data(size, '\0');
        if (RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE *>(data.data()), &size) == ERROR_SUCCESS)
            value = data.substr(0, size);
    }
    RegCloseKey(key);
    return value;
}

} // namespace tavro::test
