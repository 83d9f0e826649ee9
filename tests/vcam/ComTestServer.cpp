// A minimal in-process COM server, loaded by the COM layer's tests the way a
// host loads the filter library.
#include "dshow/unknwn.h"

#include <atomic>

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// {9B1C4E2A-5D3F-4A7B-8C6D-1E2F3A4B5C6D}
constexpr CLSID kTestClass = {0x9B1C4E2A, 0x5D3F, 0x4A7B, {0x8C, 0x6D, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D}};

// Counts live TestObject instances only. Factories are not counted, so a factory that is still
// held does not by itself make DllCanUnloadNow answer S_FALSE.
std::atomic<long> g_objects{0};
// Net count of LockServer calls: each TRUE adds one and each FALSE takes one away.
std::atomic<long> g_locks{0};

// The reference count both objects keep.
template<class Derived, class Interface>
class Counted : public Interface
{
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count starts at zero, so the object is deleted on the Release that brings it back to
        // zero. Deleting through Derived runs the most derived destructor, which for TestObject
        // lowers g_objects.
        const ULONG left = --m_references;
        if (left == 0)
            delete static_cast<Derived *>(this);
        return left;
    }

private:
    std::atomic<ULONG> m_references{0};
};

// Hands out the asked interface of a new object, which is gone again when
// it has none.
template<class T>
HRESULT queryNew(T *created, REFIID riid, void **object)
{
    // The new object holds no reference yet. AddRef takes it to 1, a successful QueryInterface
    // takes it to 2, and Release brings it back to 1, held by the caller. If QueryInterface fails,
    // Release drops it to 0 and deletes it.
    created->AddRef();
    const HRESULT hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
}

class TestObject final : public Counted<TestObject, IUnknown>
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
};

class TestFactory final : public Counted<TestFactory, IClassFactory>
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
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Aggregation is refused: these objects have no outer IUnknown to delegate to.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return queryNew(new TestObject, riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }
};

} // namespace

TEST_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != kTestClass)
        return CLASS_E_CLASSNOTAVAILABLE;
    return queryNew(new TestFactory, riid, object);
}

TEST_EXPORT HRESULT DllCanUnloadNow()
{
    // The server may be unloaded only when no TestObject is alive and every LockServer(TRUE) has
    // been matched by a LockServer(FALSE).
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}
