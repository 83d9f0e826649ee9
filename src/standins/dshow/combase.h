#pragma once

// The COM object base of the DirectShow base classes: a reference count and
// the non-delegating IUnknown that an aggregating outer object calls, with
// the delegating IUnknown of every interface forwarded to the owner.

#include "dshow/unknwn.h"

#include <atomic>
#include <string>

struct INonDelegatingUnknown
{
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

class CUnknown : public INonDelegatingUnknown
{
public:
    // `outer` is the aggregating object, or null for an object that is its
    // own owner. The count starts at 0: the creator takes the first
    // reference.
    CUnknown(LPCWSTR objectName, LPUNKNOWN outer);
    virtual ~CUnknown();
    CUnknown(const CUnknown &) = delete;
    CUnknown &operator=(const CUnknown &) = delete;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The IUnknown that every interface of the object forwards to.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }
    const std::u16string &ObjectName() const { return m_objectName; }

protected:
    std::atomic<LONG> m_cRef{0};

private:
    const std::u16string m_objectName;
    LPUNKNOWN const m_pUnknown;
};

// Stores the interface pointer and adds a reference through it.
HRESULT GetInterface(LPUNKNOWN pUnk, void **ppv);

// The delegating IUnknown of a class derived from CUnknown and from one or
// more interfaces.
#define DECLARE_IUNKNOWN                                                                                               \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override                                        \
    {                                                                                                                  \
        return GetOwner()->QueryInterface(riid, ppv);                                                                  \
    }                                                                                                                  \
    ULONG STDMETHODCALLTYPE AddRef() override                                                                          \
    {                                                                                                                  \
        return GetOwner()->AddRef();                                                                                   \
    }                                                                                                                  \
    ULONG STDMETHODCALLTYPE Release() override                                                                         \
    {                                                                                                                  \
        return GetOwner()->Release();                                                                                  \
    }
