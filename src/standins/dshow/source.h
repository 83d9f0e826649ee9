#pragma once

// The source-filter base: a filter whose output pins each run a worker
// thread that fills and delivers samples while the filter is paused or
// running.

#include "dshow/amfilter.h"

#include <vector>

class CSourceStream;

class CSource : public CBaseFilter
{
public:
    CSource(LPCWSTR objectName, LPUNKNOWN outer, CLSID clsid, HRESULT *phr);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin *GetPin(int n) override;

    CCritSec *pStateLock() { return &m_cStateLock; }

    // Called by the streams themselves when they are made and destroyed.
    HRESULT AddPin(CSourceStream *pStream);
    HRESULT RemovePin(CSourceStream *pStream);

protected:
    std::vector<CSourceStream *> m_paStreams;
    CCritSec m_cStateLock;
};

class CSourceStream : public CAMThread, public CBaseOutputPin
{
public:
    enum Command : DWORD { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };

    // Adds itself to the filter's pins.
    CSourceStream(LPCWSTR objectName, HRESULT *phr, CSource *pParent, LPCWSTR pinName);
    // Leaves the filter's pins. The worker must have ended: the filter is
    // stopped before its pins are destroyed.
    ~CSourceStream() override;

    // Starts the worker on the way out of the stopped state and ends it on
    // the way back.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The one preferred type of a stream with a single format.
    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override;
    virtual HRESULT GetMediaType(CMediaType *pMediaType);
    HRESULT CheckMediaType(const CMediaType *pMediaType) override;

protected:
    // Fills one sample; S_OK to deliver it, S_FALSE for the end of the
    // stream, an error to abort.
    virtual HRESULT FillBuffer(IMediaSample *pSample) = 0;
    virtual HRESULT OnThreadCreate();
    virtual HRESULT OnThreadDestroy();
    virtual HRESULT OnThreadStartPlay();
    // Fills and delivers samples until a CMD_STOP is pending, which it
    // leaves for ThreadProc to answer; answers CMD_PAUSE and CMD_RUN itself.
    virtual HRESULT DoBufferProcessingLoop();
    DWORD ThreadProc() override;

    HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
    HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
    HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
    HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
    HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }
    Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
    bool CheckRequest(Command *pCom);

    CSource *m_pSource;
};
