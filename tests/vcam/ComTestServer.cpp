// A minimal in-process COM server, loaded by the COM layer's tests the way a
// host loads the filter library.
#include "dshow/unknwn.h"

#include <atomic>

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// {9B1C4E2A-5D3F-4A7B-8C6D-1E2F3A4B5C6D}
constexpr CLSID kTestClass = {0x9B1C4E2A, 0x5D3F, 0x4A7B, {0x8C, 0x6D, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D}};

std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

class TestObject final : public IUnknown
{
public:
    TestObject() { ++g_objects; }
    ~TestObject() { --g_objects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown)
            return E_NOINTERFACE;
        *object = static_cast<IUnknown *>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> m_references{0};
};

class TestFactory final : public IClassFactory
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IClassFactory)
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory *>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto *created = new TestObject;
        created->AddRef();
        const HRESULT hr = created->QueryInterface(riid, object);
        created->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }

private:
    std::atomic<ULONG> m_references{0};
};

} // namespace

TEST_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != kTestClass)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto *factory = new TestFactory;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
}

TEST_EXPORT HRESULT DllCanUnloadNow()
{
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}
