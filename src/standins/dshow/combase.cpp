#include "dshow/combase.h"

#include "dshow/wstring.h"

namespace {

// The non-delegating IUnknown has the slot layout of IUnknown, so it serves
// as the object's own IUnknown when nothing aggregates it.
LPUNKNOWN asUnknown(INonDelegatingUnknown *self)
{
    return reinterpret_cast<LPUNKNOWN>(self);
}

} // namespace

CUnknown::CUnknown(LPCWSTR objectName, LPUNKNOWN outer)
    : m_objectName(tavro::dshow::WideView(objectName))
    , m_pUnknown(outer ? outer : asUnknown(this))
{
}

CUnknown::~CUnknown() = default;

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown)
        return GetInterface(asUnknown(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CUnknown::NonDelegatingRelease()
{
    const LONG left = --m_cRef;
    if (left == 0) {
        // Keeps the count above zero while the destructor runs, so that a
        // reference it takes and gives back does not delete the object again.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(left > 0 ? left : 0);
}

HRESULT GetInterface(LPUNKNOWN pUnk, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}
