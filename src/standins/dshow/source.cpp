/*
 * Implements the source-filter base. CSource keeps its output streams in a list under its state
 * lock, and each CSourceStream adds itself on construction and removes itself on destruction. When
 * the filter leaves the stopped state, Active starts the stream's worker thread and sends it
 * CMD_INIT, then CMD_PAUSE. The worker then fills samples with FillBuffer and delivers them until
 * a CMD_STOP is pending. Inactive sends CMD_STOP, then CMD_EXIT, and calls Close.
 */
#include "dshow/source.h"

#include <algorithm>
#include <chrono>
#include <thread>

// ---- CSource -------------------------------------------------------------------

CSource::CSource(LPCWSTR objectName, LPUNKNOWN outer, CLSID clsid, HRESULT * /*phr*/)
    : CBaseFilter(objectName, outer, &m_cStateLock, clsid)
{
}

// Each delete runs ~CSourceStream, whose RemovePin erases that stream from the vector, so the loop
// ends once every stream is gone.
CSource::~CSource()
{
    // Streams that their filter did not destroy itself.
    while (!m_paStreams.empty())
        delete m_paStreams.back();
}

int CSource::GetPinCount()
{
    CAutoLock lock(&m_cStateLock);
    return static_cast<int>(m_paStreams.size());
}

CBasePin *CSource::GetPin(int n)
{
    CAutoLock lock(&m_cStateLock);
    if (n < 0 || n >= static_cast<int>(m_paStreams.size()))
        return nullptr;
    return m_paStreams[static_cast<std::size_t>(n)];
}

HRESULT CSource::AddPin(CSourceStream *pStream)
{
    CAutoLock lock(&m_cStateLock);
    m_paStreams.push_back(pStream);
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream *pStream)
{
    CAutoLock lock(&m_cStateLock);
    const auto it = std::find(m_paStreams.begin(), m_paStreams.end(), pStream);
    // Returns S_FALSE when the stream was never added or was already removed.
    if (it == m_paStreams.end())
        return S_FALSE;
    m_paStreams.erase(it);
    return S_OK;
}

// ---- CSourceStream -------------------------------------------------------------

CSourceStream::CSourceStream(LPCWSTR objectName, HRESULT *phr, CSource *pParent, LPCWSTR pinName)
    : CBaseOutputPin(objectName, pParent, pParent->pStateLock(), phr, pinName)
    , m_pSource(pParent)
{
    const HRESULT hr = m_pSource->AddPin(this);
    if (phr && FAILED(hr))
        *phr = hr;
}

CSourceStream::~CSourceStream()
{
    m_pSource->RemovePin(this);
}

HRESULT CSourceStream::Active()
{
    CAutoLock lock(m_pSource->pStateLock());
    // Returns S_FALSE without starting anything when the filter's IsActive is true; an unconnected
    // pin starts no worker.
    if (m_pSource->IsActive())
        return S_FALSE;
    if (!IsConnected())
        return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    // A worker left over from before is an error and is not reused.
    if (ThreadExists())
        return E_UNEXPECTED;
    if (!Create())
        return E_FAIL;
    hr = Init();
    if (FAILED(hr))
        return hr;
    return Pause();
}

HRESULT CSourceStream::Inactive()
{
    CAutoLock lock(m_pSource->pStateLock());
    if (!IsConnected())
        return S_OK;
    // Decommitting first releases a worker that waits for a buffer.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (FAILED(hr))
        return hr;
    if (ThreadExists()) {
        // Stop brings the worker out of its buffer loop and back to ThreadProc, which ends only on
        // CMD_EXIT.
        hr = Stop();
        if (FAILED(hr))
            return hr;
        hr = Exit();
        if (FAILED(hr))
            return hr;
        Close();
    }
    return S_OK;
}

HRESULT CSourceStream::GetMediaType(int iPosition, CMediaType *pMediaType)
{
    if (!pMediaType)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    // Only position 0 exists. It is the type from the one-argument overload, which a subclass
    // overrides because the default answers E_UNEXPECTED.
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(pMediaType);
}

HRESULT CSourceStream::GetMediaType(CMediaType * /*pMediaType*/)
{
    return E_UNEXPECTED;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType *pMediaType)
{
    if (!pMediaType)
        return E_POINTER;
    CMediaType preferred;
    // Accepts only a type equal to the preferred one under CMediaType's operator==.
    if (FAILED(GetMediaType(&preferred)) || preferred != *pMediaType)
        return E_FAIL;
    return S_OK;
}

HRESULT CSourceStream::OnThreadCreate()
{
    return S_OK;
}

HRESULT CSourceStream::OnThreadDestroy()
{
    return S_OK;
}

HRESULT CSourceStream::OnThreadStartPlay()
{
    return S_OK;
}

bool CSourceStream::CheckRequest(Command *pCom)
{
    DWORD param = 0;
    if (!CAMThread::CheckRequest(&param))
        return false;
    if (pCom)
        *pCom = static_cast<Command>(param);
    return true;
}

DWORD CSourceStream::ThreadProc()
{
    // The first command is the start-up handshake.
    Command com = CMD_INIT;
    // Commands that arrive before CMD_INIT are answered E_UNEXPECTED. When OnThreadCreate fails,
    // its error is the reply to CMD_INIT and the thread returns 1.
    while ((com = GetRequest()) != CMD_INIT)
        Reply(static_cast<DWORD>(E_UNEXPECTED));
    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        OnThreadDestroy();
        Reply(static_cast<DWORD>(hr));
        return 1;
    }
    Reply(S_OK);

    do {
        com = GetRequest();
        switch (com) {
        case CMD_EXIT:
        case CMD_STOP:
            Reply(S_OK);
            break;
        case CMD_RUN:
        case CMD_PAUSE:
            // The reply comes before the loop so the caller of Run or Pause is not held. The loop
            // returns with CMD_STOP still pending, and the next GetRequest answers it.
            Reply(S_OK);
            DoBufferProcessingLoop();
            break;
        default:
            Reply(static_cast<DWORD>(E_NOTIMPL));
            break;
        }
    } while (com != CMD_EXIT);

    OnThreadDestroy();
    return 0;
}

HRESULT CSourceStream::DoBufferProcessingLoop()
{
    OnThreadStartPlay();
    while (true) {
        Command com = CMD_INIT;
        if (CheckRequest(&com)) {
            if (com == CMD_STOP)
                return S_FALSE;
            // Any other command, CMD_EXIT included, is answered E_UNEXPECTED and the loop goes on.
            Reply(com == CMD_RUN || com == CMD_PAUSE ? S_OK : static_cast<DWORD>(E_UNEXPECTED));
            continue;
        }
        IMediaSample *sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        // With no buffer it waits 1 ms and tries again, checking for commands first each time.
        if (FAILED(hr) || !sample) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        hr = FillBuffer(sample);
        // S_OK delivers the sample, and a delivery result other than S_OK ends the loop with no
        // end-of-stream. S_FALSE ends the stream. An error also sends end-of-stream and passes
        // EC_ERRORABORT to the filter's NotifyEvent, with the HRESULT as the first parameter.
        if (hr == S_OK) {
            hr = Deliver(sample);
            sample->Release();
            if (hr != S_OK)
                return S_OK;
        } else if (hr == S_FALSE) {
            sample->Release();
            DeliverEndOfStream();
            return S_OK;
        } else {
            sample->Release();
            DeliverEndOfStream();
            m_pSource->NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
    }
}
