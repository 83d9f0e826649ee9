/*
 * Implements the COM class factory for the virtual camera. CreateInstance builds a
 * VirtualCameraFilter only for CLSID_VirtualCamera and without aggregation. LockServer moves the
 * same serverRefCount that each filter raises in its constructor and lowers in its destructor.
 */
#include "VirtualCameraFactory.h"

#include "VirtualCameraFilter.h"
#include "dllmain.h"
#include "logger.h"

#include <new>

namespace vx {

VirtualCameraFactory::VirtualCameraFactory(REFCLSID clsid)
    : clsid_(clsid)
{
    VX_LOG("VirtualCameraFactory::VirtualCameraFactory");
}

HRESULT VirtualCameraFactory::QueryInterface(REFIID riid, void **ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    // Only IUnknown and IClassFactory are offered. Each success adds a reference that the caller
    // must release.
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppvObject = static_cast<IClassFactory *>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG VirtualCameraFactory::AddRef()
{
    return ++refCount_;
}

ULONG VirtualCameraFactory::Release()
{
    const ULONG left = --refCount_;
    // The count starts at zero, so whoever creates the factory must AddRef it once, or the first
    // Release would not reach zero.
    if (left == 0)
        delete this;
    return left;
}

HRESULT VirtualCameraFactory::CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    // Aggregation and any other CLSID are both answered with E_NOINTERFACE.
    if (pUnkOuter || clsid_ != CLSID_VirtualCamera)
        return E_NOINTERFACE;
    HRESULT hr = S_OK;
    auto *filter = new (std::nothrow) VirtualCameraFilter(clsid_, nullptr, &hr);
    if (!filter)
        return E_OUTOFMEMORY;
    // The temporary reference makes a refused interface destroy the filter.
    filter->NonDelegatingAddRef();
    // With a successful query the count goes 1, then 2, then back to 1 after the release below. A
    // failed constructor or refused interface goes from 1 to 0 instead.
    if (SUCCEEDED(hr))
        hr = filter->NonDelegatingQueryInterface(riid, ppvObject);
    filter->NonDelegatingRelease();
    return hr;
}

HRESULT VirtualCameraFactory::LockServer(BOOL fLock)
{
    VX_LOG("LockServer, lock:" + std::to_string(fLock));
    if (fLock)
        ++serverRefCount;
    else
        --serverRefCount;
    return S_OK;
}

} // namespace vx
