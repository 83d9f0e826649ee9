/*
 * Declares the factory that COM uses to create virtual camera filters. Each factory is fixed at
 * construction to one CLSID and manages its lifetime with an atomic reference count.
 */
#pragma once

// The class factory through which COM creates virtual camera filters.

#include "dshow/unknwn.h"

#include <atomic>

namespace vx {

class VirtualCameraFactory : public IClassFactory
{
public:
    explicit VirtualCameraFactory(REFCLSID clsid);
    virtual ~VirtualCameraFactory() = default;
    VirtualCameraFactory(const VirtualCameraFactory &) = delete;
    VirtualCameraFactory &operator=(const VirtualCameraFactory &) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

private:
    // Starts at zero, so deletion happens on the Release that balances the first AddRef.
    std::atomic<ULONG> refCount_{0};
    const CLSID clsid_;
};

} // namespace vx
