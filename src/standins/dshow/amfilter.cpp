/*
 * Implements a media filter, its pins, media samples and a memory allocator after the pattern of
 * the Windows streaming base classes. CBaseFilter moves its connected pins through state changes:
 * Stop calls Inactive, Pause from stopped calls Active, and Run calls each pin's Run. CBasePin
 * agrees a connection either from one given type or by walking both pins' type enumerators.
 * CBaseOutputPin adds the peer's IMemInputPin and an allocator, which its Active and Inactive
 * commit and decommit. CMemAllocator hands out CMediaSample objects cut from one aligned block,
 * and a sample goes back to its allocator when its count reaches zero.
 */
#include "dshow/amfilter.h"

#include "dshow/combaseapi.h"
#include "dshow/wstring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Copies a name into a fixed Windows name field, truncated to fit.
template<std::size_t N>
void copyName(WCHAR (&field)[N], const std::u16string &name)
{
    // At most N-1 units are copied, so the terminator always fits: with N = 128, a 200-unit name
    // keeps 127 units. The copy itself adds no terminator, so the next line writes one.
    const std::size_t length = std::min(name.size(), N - 1);
    name.copy(field, length);
    field[length] = u'\0';
}

// What every enumerator here shares: the reference count, the interface
// lookup and the position it stands at.
template<class Derived, class Interface, const IID &Iid>
class CEnumBase : public Interface
{
public:
    // Only IUnknown and the one interface named by Iid are answered; any other request nulls *ppv.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == Iid)
            return GetInterface(this, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Deletes through Derived so the derived destructor runs and drops the reference held on
        // the filter or pin. Returns the count left after the decrement.
        const LONG left = --m_cRef;
        if (left == 0)
            delete static_cast<Derived *>(this);
        return static_cast<ULONG>(left);
    }
    // The next call to Next starts again from the first item.
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_position = 0;
        return S_OK;
    }

protected:
    explicit CEnumBase(int position)
        : m_position(position)
    {}

    // Index of the next item to hand out; Next and Skip move it forward.
    int m_position;

private:
    // Starts at zero: a new enumerator owns no reference until one is taken through the interface
    // lookup, as EnumPins and Clone do.
    std::atomic<LONG> m_cRef{0};
};

// The pins of a filter, by position; holds a reference on the filter.
class CEnumPins final : public CEnumBase<CEnumPins, IEnumPins, IID_IEnumPins>
{
public:
    // The filter stays alive for as long as the enumerator does; the destructor gives the
    // reference back.
    CEnumPins(CBaseFilter *filter, int position)
        : CEnumBase(position)
        , m_filter(filter)
    {
        m_filter->AddRef();
    }
    ~CEnumPins() { m_filter->Release(); }

    // Hands out up to count pins, each with a reference the caller must release. A request for
    // more than one must pass fetched. Example: with 2 pins, position 1 and count 3, one pin is
    // returned, fetched is 1, the position becomes 2 and the result is S_FALSE.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin **pins, ULONG *fetched) override
    {
        if (!pins)
            return E_POINTER;
        if (count > 1 && !fetched)
            return E_INVALIDARG;
        ULONG done = 0;
        while (done < count) {
            // The pin count is read on every step, so pins added or removed between calls are
            // seen. A null pin ends the walk just as the end of the list does.
            CBasePin *pin = m_position < m_filter->GetPinCount() ? m_filter->GetPin(m_position) : nullptr;
            if (!pin)
                break;
            pins[done] = pin;
            pin->AddRef();
            ++done;
            ++m_position;
        }
        if (fetched)
            *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    // All or nothing. With 3 pins at position 1, Skip(2) moves to 3 and returns S_OK. Skip(3)
    // returns S_FALSE and leaves the position unchanged. A position already past the end gives a
    // negative left and also S_FALSE.
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        const int left = m_filter->GetPinCount() - m_position;
        if (left < 0 || count > static_cast<ULONG>(left))
            return S_FALSE;
        m_position += static_cast<int>(count);
        return S_OK;
    }
    // The copy starts at the same position and takes its own reference on the filter.
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins **copy) override
    {
        if (!copy)
            return E_POINTER;
        auto *clone = new CEnumPins(m_filter, m_position);
        return GetInterface(clone, reinterpret_cast<void **>(copy));
    }

private:
    CBaseFilter *m_filter;
};

// The preferred media types of a pin, by position; holds a reference on
// the pin (that is, on its filter).
class CEnumMediaTypes final : public CEnumBase<CEnumMediaTypes, IEnumMediaTypes, IID_IEnumMediaTypes>
{
public:
    CEnumMediaTypes(CBasePin *pin, int position)
        : CEnumBase(position)
        , m_pin(pin)
    {
        m_pin->AddRef();
    }
    ~CEnumMediaTypes() { m_pin->Release(); }

    // Asks the pin for each position in turn. Any result other than S_OK ends the list, including
    // the base GetMediaType's E_UNEXPECTED. Each type handed out is a fresh copy that the caller
    // frees with DeleteMediaType, as TryMediaTypes does. A failed copy stops the walk without
    // advancing the position.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched) override
    {
        if (!types)
            return E_POINTER;
        if (count > 1 && !fetched)
            return E_INVALIDARG;
        ULONG done = 0;
        while (done < count) {
            CMediaType type;
            if (m_pin->GetMediaType(m_position, &type) != S_OK)
                break;
            AM_MEDIA_TYPE *copy = CreateMediaType(&type);
            if (!copy)
                break;
            types[done++] = copy;
            ++m_position;
        }
        if (fetched)
            *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    // Only the last skipped position is probed, and if that one exists the ones before it are
    // taken as present. Example: at position 2, Skip(3) probes position 4 and moves to 5. The sum
    // is formed in 64 bits, so a huge count gives S_FALSE rather than overflowing int. Zero skips
    // succeed without any probe.
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        if (count == 0)
            return S_OK;
        const auto last = static_cast<long long>(m_position) + count - 1;
        if (last > std::numeric_limits<int>::max())
            return S_FALSE;
        CMediaType type;
        if (m_pin->GetMediaType(static_cast<int>(last), &type) != S_OK)
            return S_FALSE;
        m_position = static_cast<int>(last) + 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes **copy) override
    {
        if (!copy)
            return E_POINTER;
        auto *clone = new CEnumMediaTypes(m_pin, m_position);
        return GetInterface(clone, reinterpret_cast<void **>(copy));
    }

private:
    CBasePin *m_pin;
};

// A refusal that only says "not this type" becomes the connection error
// that says so.
HRESULT typeRefusal(HRESULT hr)
{
    // Success codes such as S_FALSE from CheckMediaType, along with E_FAIL and E_INVALIDARG, all
    // become VFW_E_TYPE_NOT_ACCEPTED. Any other error, such as E_OUTOFMEMORY, passes through
    // unchanged.
    return SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG ? VFW_E_TYPE_NOT_ACCEPTED : hr;
}

} // namespace

// ---- CBaseFilter ------------------------------------------------------------

CBaseFilter::CBaseFilter(LPCWSTR objectName, LPUNKNOWN outer, CCritSec *lock, REFCLSID clsid)
    : CUnknown(objectName, outer)
    , m_clsid(clsid)
    , m_pLock(lock)
{
}

// Drops the clock reference that SetSyncSource took.
CBaseFilter::~CBaseFilter()
{
    if (m_pClock)
        m_pClock->Release();
}

// Answers the four filter interfaces and leaves every other request to CUnknown.
HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IBaseFilter)
        return GetInterface(static_cast<IBaseFilter *>(this), ppv);
    if (riid == IID_IMediaFilter)
        return GetInterface(static_cast<IMediaFilter *>(this), ppv);
    if (riid == IID_IPersist)
        return GetInterface(static_cast<IPersist *>(this), ppv);
    if (riid == IID_IAMovieSetup)
        return GetInterface(static_cast<IAMovieSetup *>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID *pClsID)
{
    if (!pClsID)
        return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

// Pins are made inactive only when the filter was paused or running. Every connected pin is
// visited even after a failure, and the first failure is the one returned. The state ends as
// stopped either way.
HRESULT CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin *pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
    }
    m_State = State_Stopped;
    return result;
}

// Pins are activated only on the way out of stopped; from running, only the state changes. A
// failing pin returns at once, leaving the state stopped while the pins before it stay active.
HRESULT CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin *pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

// The start time is stored even when Run fails. Pause takes m_pLock again while Run holds it, so
// the lock must allow re-entry.
HRESULT CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // The pins' Run is skipped when the filter is already running, so a second Run only updates
    // m_tStart.
    if (m_State != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin *pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Run(tStart);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// Reads the state without the lock and ignores the wait time. No state here is ever in transition,
// so the result is always S_OK once State is given.
HRESULT CBaseFilter::GetState(DWORD /*dwMSecs*/, FILTER_STATE *State)
{
    if (!State)
        return E_POINTER;
    *State = m_State;
    return S_OK;
}

// The new clock gets its reference before the old one is released, so passing the current clock
// again never drops it to zero. Passing null clears the clock.
HRESULT CBaseFilter::SetSyncSource(IReferenceClock *pClock)
{
    CAutoLock lock(m_pLock);
    if (pClock)
        pClock->AddRef();
    if (m_pClock)
        m_pClock->Release();
    m_pClock = pClock;
    return S_OK;
}

// The caller gets its own reference, or null with S_OK when no clock is set.
HRESULT CBaseFilter::GetSyncSource(IReferenceClock **pClock)
{
    if (!pClock)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    if (m_pClock)
        m_pClock->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins **ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    auto *pins = new CEnumPins(this, 0);
    return GetInterface(pins, reinterpret_cast<void **>(ppEnum));
}

// Matches the Id against each pin's Name() and returns the first match with a reference. *ppPin
// stays null when no pin matches.
HRESULT CBaseFilter::FindPin(LPCWSTR Id, IPin **ppPin)
{
    if (!Id || !ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    CAutoLock lock(m_pLock);
    const std::u16string_view wanted = tavro::dshow::WideView(Id);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin *pin = GetPin(i);
        if (pin && pin->Name() == wanted)
            return GetInterface(static_cast<IPin *>(pin), reinterpret_cast<void **>(ppPin));
    }
    return VFW_E_NOT_FOUND;
}

// The name is truncated to fit the field. The caller owns the graph reference and must release it.
HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO *pInfo)
{
    if (!pInfo)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    copyName(pInfo->achName, m_name);
    pInfo->pGraph = m_pGraph;
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph *pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    // The graph owns its filters: the filter keeps plain pointers to the
    // graph and its event sink.
    m_pGraph = pGraph;
    // Cleared first, so that leaving a graph (pGraph null) also forgets the sink.
    m_pSink = nullptr;
    if (pGraph) {
        IMediaEventSink *sink = nullptr;
        // The queried reference is released at once; the plain pointer stays usable only as long
        // as the graph lives.
        if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void **>(&sink))) && sink) {
            m_pSink = sink;
            sink->Release();
        }
    }
    // The name is kept only while the filter is in a graph.
    m_name = pGraph ? std::u16string(tavro::dshow::WideView(pName)) : std::u16string();
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR * /*pVendorInfo*/)
{
    return E_NOTIMPL;
}

HRESULT CBaseFilter::Register()
{
    return S_FALSE;
}

HRESULT CBaseFilter::Unregister()
{
    return S_FALSE;
}

// Without a sink from the graph, events cannot be sent, so E_NOTIMPL is returned.
HRESULT CBaseFilter::NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink *sink = m_pSink;
    if (!sink)
        return E_NOTIMPL;
    return sink->Notify(eventCode, param1, param2);
}

// ---- CBasePin ----------------------------------------------------------------

CBasePin::CBasePin(LPCWSTR objectName, CBaseFilter *filter, CCritSec *lock, HRESULT * /*phr*/, LPCWSTR pinName,
                   PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr)
    , m_pinName(tavro::dshow::WideView(pinName))
    , m_dir(direction)
    , m_pLock(lock)
    , m_pFilter(filter)
{
}

// Releases the peer reference taken when the connection was made.
CBasePin::~CBasePin()
{
    if (m_Connected)
        m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IPin)
        return GetInterface(static_cast<IPin *>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin has no count of its own: its references are the filter's, so the pin lives exactly as long
// as its filter.
ULONG CBasePin::NonDelegatingAddRef()
{
    return m_pFilter->AddRef();
}

ULONG CBasePin::NonDelegatingRelease()
{
    return m_pFilter->Release();
}

// Connecting is refused while already connected or while the filter is not stopped. Without a pmt,
// a default CMediaType goes down the same path through AgreeMediaType.
HRESULT CBasePin::Connect(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt)
{
    if (!pReceivePin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    const CMediaType wanted = pmt ? CMediaType(*pmt) : CMediaType();
    return AgreeMediaType(pReceivePin, &wanted);
}

// A fully given type gets a single attempt. Otherwise two passes run, one over this pin's types
// and one over the receiver's. A pass whose enumerator cannot be had is skipped. The first success
// is returned; failing that, the last error other than VFW_E_NO_ACCEPTABLE_TYPES, or that code
// itself.
HRESULT CBasePin::AgreeMediaType(IPin *pReceivePin, const CMediaType *pmt)
{
    if (!pmt->IsPartiallySpecified())
        return AttemptConnection(pReceivePin, pmt);

    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        // With m_bTryMyTypesFirst true, pass 0 gives (true == true), so this pin's list comes
        // first; pass 1 gives (false == true), so the receiver's list comes second. With it false,
        // the order flips.
        const bool mine = (pass == 0) == m_bTryMyTypesFirst;
        IEnumMediaTypes *types = nullptr;
        const HRESULT listed = mine ? EnumMediaTypes(&types) : pReceivePin->EnumMediaTypes(&types);
        if (FAILED(listed) || !types)
            continue;
        const HRESULT hr = TryMediaTypes(pReceivePin, pmt, types);
        types->Release();
        if (SUCCEEDED(hr))
            return hr;
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES)
            failure = hr;
    }
    return failure;
}

// Walks the list from its start, one type at a time. Each fetched type is copied into candidate
// and freed right away. Types that do not match the partial pmt are skipped; the result of the
// last failed attempt is kept.
HRESULT CBasePin::TryMediaTypes(IPin *pReceivePin, const CMediaType *pmt, IEnumMediaTypes *pEnum)
{
    if (FAILED(pEnum->Reset()))
        return VFW_E_NO_ACCEPTABLE_TYPES;
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    while (true) {
        AM_MEDIA_TYPE *next = nullptr;
        ULONG fetched = 0;
        if (pEnum->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next)
            return failure;
        const CMediaType candidate(*next);
        DeleteMediaType(next);
        if (candidate.MatchesPartial(pmt)) {
            const HRESULT hr = AttemptConnection(pReceivePin, &candidate);
            if (SUCCEEDED(hr))
                return hr;
            failure = hr;
        }
    }
}

// Runs in this order: CheckConnect, then CheckMediaType (which must return exactly S_OK), then
// SetMediaType, ReceiveConnection and CompleteConnect. The peer is stored with a reference before
// SetMediaType, so the later steps already see it as connected. Any failure calls BreakConnect and
// drops the peer.
HRESULT CBasePin::AttemptConnection(IPin *pReceivePin, const CMediaType *pmt)
{
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    if (hr == S_OK) {
        m_Connected = pReceivePin;
        m_Connected->AddRef();
        hr = SetMediaType(pmt);
        if (SUCCEEDED(hr)) {
            hr = pReceivePin->ReceiveConnection(this, pmt);
            if (SUCCEEDED(hr)) {
                hr = CompleteConnect(pReceivePin);
                if (SUCCEEDED(hr))
                    return hr;
                // The receiver had already accepted the connection, so it is told to let go before
                // this side breaks off.
                pReceivePin->Disconnect();
            }
        }
    } else {
        hr = typeRefusal(hr);
    }
    BreakConnect();
    if (m_Connected) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    return hr;
}

// The input side of AttemptConnection. It takes only the type it is offered and never enumerates
// types; a refused type goes through typeRefusal.
HRESULT CBasePin::ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt)
{
    if (!pConnector || !pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    const CMediaType type(*pmt);
    hr = CheckMediaType(&type);
    if (hr != S_OK) {
        BreakConnect();
        return typeRefusal(hr);
    }
    m_Connected = pConnector;
    m_Connected->AddRef();
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

// Disconnecting is allowed only while stopped. Not being connected gives S_FALSE, and if
// BreakConnect fails the peer is kept.
HRESULT CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal()
{
    if (!m_Connected)
        return S_FALSE;
    const HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

// *pPin is null when there is no connection, since m_Connected is copied in before the check.
HRESULT CBasePin::ConnectedTo(IPin **pPin)
{
    if (!pPin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *pPin = m_Connected;
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE *pmt)
{
    if (!pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // The struct is zeroed, so the caller has nothing to free.
    if (!m_Connected) {
        std::memset(pmt, 0, sizeof(AM_MEDIA_TYPE));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

// The caller gets a reference on the filter and must release it.
HRESULT CBasePin::QueryPinInfo(PIN_INFO *pInfo)
{
    if (!pInfo)
        return E_POINTER;
    pInfo->pFilter = m_pFilter;
    m_pFilter->AddRef();
    pInfo->dir = m_dir;
    copyName(pInfo->achName, m_pinName);
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION *pPinDir)
{
    if (!pPinDir)
        return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR *Id)
{
    if (!Id)
        return E_POINTER;
    // The copy is allocated with CoTaskMemAlloc, so the caller frees it with CoTaskMemFree. Room
    // is left for the terminator.
    auto *copy = static_cast<WCHAR *>(CoTaskMemAlloc((m_pinName.size() + 1) * sizeof(WCHAR)));
    if (!copy)
        return E_OUTOFMEMORY;
    m_pinName.copy(copy, m_pinName.size());
    copy[m_pinName.size()] = u'\0';
    *Id = copy;
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE *pmt)
{
    if (!pmt)
        return E_POINTER;
    const CMediaType type(*pmt);
    const HRESULT hr = CheckMediaType(&type);
    // Every failure is folded into S_FALSE, while success codes pass through as they are.
    return FAILED(hr) ? S_FALSE : hr;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes **ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    auto *types = new CEnumMediaTypes(this, 0);
    return GetInterface(types, reinterpret_cast<void **>(ppEnum));
}

HRESULT CBasePin::QueryInternalConnections(IPin ** /*apPin*/, ULONG * /*nPin*/)
{
    return E_NOTIMPL;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CAutoLock lock(m_pLock);
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType *pmt)
{
    return m_mt.Set(*pmt);
}

// A pin that does not override GetMediaType lists no types: its enumerator's first Next stops at
// zero.
HRESULT CBasePin::GetMediaType(int /*iPosition*/, CMediaType * /*pMediaType*/)
{
    return E_UNEXPECTED;
}

HRESULT CBasePin::CheckConnect(IPin *pPin)
{
    // The direction starts as input and stays that way only if the query fails, and a failed query
    // returns before it is used. A peer with the same direction is refused.
    PIN_DIRECTION direction = PINDIR_INPUT;
    const HRESULT hr = pPin->QueryDirection(&direction);
    if (FAILED(hr))
        return hr;
    return direction == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

// The base hooks below do nothing and succeed; derived pins replace them.
HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin * /*pReceivePin*/)
{
    return S_OK;
}

HRESULT CBasePin::Active()
{
    return S_OK;
}

HRESULT CBasePin::Inactive()
{
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME /*tStart*/)
{
    return S_OK;
}

// ---- CMediaSample -------------------------------------------------------------

CMediaSample::CMediaSample(CMemAllocator *allocator, BYTE *buffer, LONG size)
    : m_pAllocator(allocator)
    , m_pBuffer(buffer)
    , m_cbBuffer(size)
    , m_lActual(size)
{
}

// Frees the sample's own copy of its media type.
CMediaSample::~CMediaSample()
{
    DeleteMediaType(m_pMediaType);
}

// Prepares the sample for its next GetBuffer: flags are cleared (so times read as unset), the full
// length is restored and the media type is dropped.
void CMediaSample::reset()
{
    m_dwFlags = 0;
    m_lActual = m_cbBuffer;
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample)
        return GetInterface(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

// At zero the sample is not deleted; it is reset and handed back to the allocator, which owns it
// through m_samples. The returned count never goes below zero.
ULONG CMediaSample::Release()
{
    const LONG left = --m_cRef;
    if (left == 0) {
        reset();
        m_pAllocator->ReleaseBuffer(this);
    }
    return static_cast<ULONG>(left > 0 ? left : 0);
}

HRESULT CMediaSample::GetPointer(BYTE **ppBuffer)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = m_pBuffer;
    return S_OK;
}

LONG CMediaSample::GetSize()
{
    return m_cbBuffer;
}

// Without a stop time, the end is reported as start + 1 with VFW_S_NO_STOP_TIME: a start of 1000
// gives an end of 1001.
HRESULT CMediaSample::GetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd)
{
    if (!pTimeStart || !pTimeEnd)
        return E_POINTER;
    if (!(m_dwFlags & TimeValid))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pTimeStart = m_Start;
    if (m_dwFlags & StopValid) {
        *pTimeEnd = m_End;
        return S_OK;
    }
    *pTimeEnd = m_Start + 1;
    return VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd)
{
    // A null start clears both times. A start given without an end sets only TimeValid.
    m_dwFlags &= ~(TimeValid | StopValid);
    if (!pTimeStart)
        return S_OK;
    m_Start = *pTimeStart;
    m_dwFlags |= TimeValid;
    if (pTimeEnd) {
        m_End = *pTimeEnd;
        m_dwFlags |= StopValid;
    }
    return S_OK;
}

HRESULT CMediaSample::IsSyncPoint()
{
    return (m_dwFlags & SyncPoint) ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetSyncPoint(BOOL bIsSyncPoint)
{
    m_dwFlags = bIsSyncPoint ? (m_dwFlags | SyncPoint) : (m_dwFlags & ~SyncPoint);
    return S_OK;
}

HRESULT CMediaSample::IsPreroll()
{
    return (m_dwFlags & Preroll) ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetPreroll(BOOL bIsPreroll)
{
    m_dwFlags = bIsPreroll ? (m_dwFlags | Preroll) : (m_dwFlags & ~Preroll);
    return S_OK;
}

LONG CMediaSample::GetActualDataLength()
{
    return m_lActual;
}

HRESULT CMediaSample::SetActualDataLength(LONG length)
{
    // Any length from 0 to the buffer size, inclusive, is accepted.
    if (length < 0 || length > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = length;
    return S_OK;
}

// The caller gets a copy to free, or null with S_FALSE when no type is set.
HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE **ppMediaType)
{
    if (!ppMediaType)
        return E_POINTER;
    if (!m_pMediaType) {
        *ppMediaType = nullptr;
        return S_FALSE;
    }
    *ppMediaType = CreateMediaType(m_pMediaType);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

// Replaces the stored type with a copy; null just clears it.
HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE *pMediaType)
{
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
    if (!pMediaType)
        return S_OK;
    m_pMediaType = CreateMediaType(pMediaType);
    return m_pMediaType ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::IsDiscontinuity()
{
    return (m_dwFlags & Discontinuity) ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetDiscontinuity(BOOL bDiscontinuity)
{
    m_dwFlags = bDiscontinuity ? (m_dwFlags | Discontinuity) : (m_dwFlags & ~Discontinuity);
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd)
{
    if (!pTimeStart || !pTimeEnd)
        return E_POINTER;
    if (!(m_dwFlags & MediaTimeValid))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pTimeStart = m_MediaStart;
    *pTimeEnd = m_MediaEnd;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd)
{
    // If either pointer is null, the media times are cleared.
    if (!pTimeStart || !pTimeEnd) {
        m_dwFlags &= ~MediaTimeValid;
        return S_OK;
    }
    m_MediaStart = *pTimeStart;
    m_MediaEnd = *pTimeEnd;
    m_dwFlags |= MediaTimeValid;
    return S_OK;
}

// ---- CMemAllocator ------------------------------------------------------------

CMemAllocator::CMemAllocator(LPCWSTR objectName, LPUNKNOWN outer, HRESULT * /*phr*/)
    : CUnknown(objectName, outer)
{
}

CMemAllocator::~CMemAllocator()
{
    std::lock_guard lock(m_mutex);
    freeLocked();
}

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMemAllocator)
        return GetInterface(static_cast<IMemAllocator *>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Allowed only while decommitted with every sample back. Buffer plus prefix is rounded up to the
// alignment, and the extra room is given back in cbBuffer. Example: 1001 + 8 with alignment 16
// gives 1009, rounded to 1024, so cbBuffer becomes 1016. Memory is (re)allocated at the next
// Commit.
HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual)
{
    if (!pRequest || !pActual)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    if (m_free.size() != m_samples.size())
        return VFW_E_BUFFERS_OUTSTANDING;
    const LONG align = pRequest->cbAlign;
    // Power-of-two test: 16 & 15 is 0 and passes, while 24 & 23 is 16 and fails.
    if (align <= 0 || (align & (align - 1)) != 0)
        return VFW_E_BADALIGN;
    if (pRequest->cBuffers <= 0 || pRequest->cbBuffer <= 0 || pRequest->cbPrefix < 0)
        return E_INVALIDARG;
    // Every buffer (with its prefix) starts on the alignment.
    const long long total = pRequest->cbBuffer + static_cast<long long>(pRequest->cbPrefix);
    const long long aligned = (total + align - 1) / align * align;
    // The whole block must fit in a LONG, counted per aligned slot times the number of buffers.
    if (aligned > std::numeric_limits<LONG>::max()
        || aligned * pRequest->cBuffers > static_cast<long long>(std::numeric_limits<LONG>::max()))
        return E_OUTOFMEMORY;
    m_props.cBuffers = pRequest->cBuffers;
    m_props.cbBuffer = static_cast<LONG>(aligned - pRequest->cbPrefix);
    m_props.cbAlign = align;
    m_props.cbPrefix = pRequest->cbPrefix;
    m_bChanged = true;
    *pActual = m_props;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES *pProps)
{
    if (!pProps)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    *pProps = m_props;
    return S_OK;
}

// Committing again while committed succeeds at no cost. SetProperties must have run first. The
// block is reallocated only after a property change or after it was freed.
HRESULT CMemAllocator::Commit()
{
    std::lock_guard lock(m_mutex);
    if (m_bCommitted)
        return S_OK;
    if (m_props.cBuffers == 0)
        return VFW_E_SIZENOTSET;
    if (m_bChanged || !m_pMemory) {
        if (m_free.size() != m_samples.size())
            return VFW_E_BUFFERS_OUTSTANDING;
        freeLocked();
        // Each slot holds the prefix followed by the buffer; a sample's data pointer starts
        // cbPrefix bytes into its slot.
        const std::size_t stride = static_cast<std::size_t>(m_props.cbBuffer) + m_props.cbPrefix;
        // posix_memalign needs an alignment of at least pointer alignment, so small values such as
        // 1 are raised to alignof(void *).
        const std::size_t alignment = std::max<std::size_t>(static_cast<std::size_t>(m_props.cbAlign), alignof(void *));
        void *memory = nullptr;
        if (posix_memalign(&memory, alignment, stride * static_cast<std::size_t>(m_props.cBuffers)) != 0)
            return E_OUTOFMEMORY;
        m_pMemory = static_cast<BYTE *>(memory);
        for (LONG i = 0; i < m_props.cBuffers; ++i) {
            BYTE *buffer = m_pMemory + stride * static_cast<std::size_t>(i) + m_props.cbPrefix;
            m_samples.push_back(std::make_unique<CMediaSample>(this, buffer, m_props.cbBuffer));
            m_free.push_back(m_samples.back().get());
        }
        m_bChanged = false;
    }
    m_bCommitted = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit()
{
    std::lock_guard lock(m_mutex);
    if (!m_bCommitted)
        return S_OK;
    m_bCommitted = false;
    // Callers waiting in GetBuffer wake up, see the allocator decommitted and return
    // VFW_E_NOT_COMMITTED.
    m_bufferFree.notify_all();
    // Buffers still out are freed when the last of them comes back.
    if (m_free.size() == m_samples.size())
        freeLocked();
    return S_OK;
}

// Waits for a free sample unless AM_GBF_NOWAIT is set, and checks the committed state again after
// every wake. The times passed in are ignored.
HRESULT CMemAllocator::GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME * /*pStartTime*/,
                                 REFERENCE_TIME * /*pEndTime*/, DWORD dwFlags)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    CMediaSample *sample = nullptr;
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            if (!m_bCommitted)
                return VFW_E_NOT_COMMITTED;
            if (!m_free.empty())
                break;
            if (dwFlags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            m_bufferFree.wait(lock);
        }
        sample = m_free.back();
        m_free.pop_back();
        // Set under the lock as the caller's single reference, since a sample in the free list
        // holds none.
        sample->m_cRef = 1;
    }
    // Each sample that is out holds one allocator reference, dropped again in ReleaseBuffer, so
    // the allocator outlives its samples.
    NonDelegatingAddRef();
    *ppBuffer = sample;
    return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample *pBuffer)
{
    if (!pBuffer)
        return E_POINTER;
    {
        std::lock_guard lock(m_mutex);
        auto *sample = static_cast<CMediaSample *>(pBuffer);
        // The sample goes back to the free list and one waiter is woken. If the allocator is
        // decommitted and this was the last sample out, the block is freed now.
        m_free.push_back(sample);
        m_bufferFree.notify_one();
        if (!m_bCommitted && m_free.size() == m_samples.size())
            freeLocked();
    }
    // Released after the lock is dropped, because the last reference may destroy the allocator
    // along with its mutex.
    NonDelegatingRelease();
    return S_OK;
}

// The caller holds m_mutex. Clearing m_samples destroys every sample before their shared block is
// freed.
void CMemAllocator::freeLocked()
{
    m_free.clear();
    m_samples.clear();
    std::free(m_pMemory);
    m_pMemory = nullptr;
}

// ---- CBaseOutputPin -----------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(LPCWSTR objectName, CBaseFilter *filter, CCritSec *lock, HRESULT *phr,
                               LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT)
{
}

CBaseOutputPin::~CBaseOutputPin()
{
    // Gives back the peer's IMemInputPin and the allocator, decommitting the allocator first.
    CBaseOutputPin::BreakConnect();
}

// Besides the opposite direction, the peer must offer IMemInputPin. Its reference is kept for
// Deliver and replaces any left over from an earlier attempt.
HRESULT CBaseOutputPin::CheckConnect(IPin *pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    IMemInputPin *input = nullptr;
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&input));
    if (FAILED(hr) || !input)
        return E_NOINTERFACE;
    if (m_pInputPin)
        m_pInputPin->Release();
    m_pInputPin = input;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin * /*pReceivePin*/)
{
    // Runs only after the receiver has accepted, so the allocator is chosen for a connection that
    // already stands.
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

// First tries the input pin's own allocator, then a new CMemAllocator. Each is sized by
// DecideBufferSize from the input pin's requirements and then passed to NotifyAllocator as not
// read-only. A failed candidate is released, and the last error is returned when both fail.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin *pPin, IMemAllocator **ppAlloc)
{
    if (!pPin || !ppAlloc)
        return E_POINTER;
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES wanted{0, 0, 0, 0};
    pPin->GetAllocatorRequirements(&wanted);
    // Zero means no requirement. It becomes 1 because SetProperties rejects 0 as not a power of
    // two.
    if (wanted.cbAlign == 0)
        wanted.cbAlign = 1;

    HRESULT hr = pPin->GetAllocator(ppAlloc);
    if (SUCCEEDED(hr) && *ppAlloc) {
        ALLOCATOR_PROPERTIES request = wanted;
        hr = DecideBufferSize(*ppAlloc, &request);
        if (SUCCEEDED(hr)) {
            hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    if (*ppAlloc) {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }

    hr = InitAllocator(ppAlloc);
    if (SUCCEEDED(hr)) {
        ALLOCATOR_PROPERTIES request = wanted;
        hr = DecideBufferSize(*ppAlloc, &request);
        if (SUCCEEDED(hr)) {
            hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    if (*ppAlloc) {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    return hr;
}

// The new allocator's first reference comes from NonDelegatingAddRef and is handed to the caller.
HRESULT CBaseOutputPin::InitAllocator(IMemAllocator **ppAlloc)
{
    HRESULT hr = S_OK;
    auto *allocator = new CMemAllocator(u"Output pin allocator", nullptr, &hr);
    allocator->NonDelegatingAddRef();
    if (FAILED(hr)) {
        allocator->NonDelegatingRelease();
        return hr;
    }
    *ppAlloc = allocator;
    return S_OK;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample **ppSample, REFERENCE_TIME *pStartTime,
                                          REFERENCE_TIME *pEndTime, DWORD dwFlags)
{
    // No allocator exists until a connection has been completed.
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample *pSample)
{
    if (!m_pInputPin)
        return VFW_E_NOT_CONNECTED;
    // The caller keeps its own reference on the sample and releases it after delivery.
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::Active()
{
    // Pause calls this only for connected pins, and those have an allocator from CompleteConnect.
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

// These are input-side calls, so an output pin refuses them with E_UNEXPECTED.
HRESULT CBaseOutputPin::EndOfStream()
{
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::EndFlush()
{
    return E_UNEXPECTED;
}
