// The virtual camera filter library as a host program uses it: loaded by its
// path, registered, created by its class through COM, connected to a sink,
// run with frames from a writer process, stopped and unregistered.
#include "FilterHost.h"
#include "SharedMemoryWriter.h"
#include "VcamTestSupport.h"
#include "dllmain.h"

#include "dshow/filtermapper.h"
#include "dshow/libloaderapi.h"
#include "dshow/wstring.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tavro::test;

namespace {

// The class text in braces is the form stored as the CLSID value of the category entry and
// appended to the class key below.
const std::u16string kClassText = u"{4A197D07-74F1-4730-AA47-3267604D0857}";
// Registration writes this key under HKEY_LOCAL_MACHINE; tests also create it under
// HKEY_CURRENT_USER to stand for a leftover.
const std::u16string kClassKey = u"SOFTWARE\\Classes\\CLSID\\" + kClassText;
// The filter's entry under the video input category, where FriendlyName, CLSID and FilterData are
// read back.
const std::u16string kInstanceKey = tavro::dshow::FilterInstanceKey(CLSID_VideoInputDeviceCategory, kClassText);

// How long a wait for frames may take on a loaded machine, where the first
// placeholder (decoded and drawn for every mode) alone takes seconds.
constexpr auto kSlowMachine = 60s;

// {0F7B0A3C-1D2E-4F5A-8B9C-0D1E2F3A4B5C}, served by nobody.
constexpr CLSID kForeignClass = {0x0F7B0A3C, 0x1D2E, 0x4F5A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C}};

// Canonical form of a path, for comparing with the paths the library writes to the registry and
// the log; if realpath fails the path comes back unchanged.
std::string realPath(const std::string &path)
{
    char resolved[PATH_MAX];
    // realpath fills the stack buffer of PATH_MAX bytes and returns null on failure, which selects
    // the fallback.
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// The raw bytes of a UTF-16 string including its terminating zero unit, the form a REG_SZ value is
// read back in; "TAVRO STUDIO Virtual Camera" has 27 units, so 28 × 2 = 56 bytes.
std::string bytesOf(const std::u16string &text)
{
    // c_str guarantees the terminator, so reading size + 1 units stays inside the string.
    return std::string(reinterpret_cast<const char *>(text.c_str()), (text.size() + 1) * sizeof(char16_t));
}

// Luma of one blue, green, red pixel, as the filter converts it.
int luma(int b, int g, int r)
{
    // Worked example: black (0, 0, 0) gives (128 >> 8) + 16 = 16, which is why tests take a first
    // byte of 16 as a frame on black; (0x28, 0x22, 0x1E) gives (1000 + 4386 + 1980 + 128) >> 8 =
    // 29, plus 16 = 45.
    return ((25 * b + 129 * g + 66 * r + 128) >> 8) + 16;
}

// Reads the luma byte at (x, y), assuming the sample's first width × height bytes are the Y plane;
// at throws if the index lies past the sample's end.
int lumaAt(const ReceivedSample &sample, int width, int x, int y)
{
    // With width 1280, (330, 360) reads byte 360 × 1280 + 330 = 461130.
    return sample.data.at(static_cast<std::size_t>(y) * width + x);
}

// Returns the interface with one reference the caller must Release, or nullptr when the object
// refuses it.
template<typename Interface>
Interface *query(IUnknown *object, REFIID iid)
{
    Interface *result = nullptr;
    // A failed QueryInterface leaves result unspecified, so the null is returned explicitly.
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void **>(&result))))
        return nullptr;
    return result;
}

// The media types a pin offers, in order.
std::vector<CMediaType> offeredTypes(IPin *pin)
{
    // An empty vector also stands for a pin that fails to enumerate.
    std::vector<CMediaType> types;
    IEnumMediaTypes *list = nullptr;
    if (FAILED(pin->EnumMediaTypes(&list)) || !list)
        return types;
    // One Next call of up to 32 types; the camera offers 18, so one call fetches them all.
    AM_MEDIA_TYPE *batch[32] = {};
    ULONG fetched = 0;
    list->Next(32, batch, &fetched);
    for (ULONG i = 0; i < fetched; ++i) {
        // CMediaType copies the type, so the fetched one is freed right after.
        types.emplace_back(*batch[i]);
        DeleteMediaType(batch[i]);
    }
    list->Release();
    return types;
}

// The fields expectFormat checks per mode; interval is in 100 ns units, so 333333 is 30 fps and
// 166666 is 60 fps.
struct Format
{
    GUID subtype;
    LONG width;
    LONG height;
    REFERENCE_TIME interval;
};

// Checks one offered or connected type against a mode; the label tells which type failed.
void expectFormat(const AM_MEDIA_TYPE &type, const Format &format, const char *what)
{
    SCOPED_TRACE(what);
    const VIDEOINFOHEADER header = VideoInfo(type);
    EXPECT_EQ(type.majortype, MEDIATYPE_Video);
    EXPECT_EQ(type.subtype, format.subtype);
    EXPECT_EQ(type.formattype, FORMAT_VideoInfo);
    // 88 bytes is sizeof(VIDEOINFOHEADER): two 16-byte RECTs, two DWORDs, an 8-byte REFERENCE_TIME
    // and a 40-byte BITMAPINFOHEADER.
    EXPECT_EQ(type.cbFormat, 88u);
    EXPECT_EQ(header.bmiHeader.biWidth, format.width);
    EXPECT_EQ(header.bmiHeader.biHeight, format.height);
    EXPECT_EQ(header.AvgTimePerFrame, format.interval);
    EXPECT_EQ(type.bFixedSizeSamples, TRUE);
    EXPECT_EQ(type.bTemporalCompression, FALSE);
    // Fixed-size samples must report the image size of the header, e.g. 1382400 for NV12 1280x720.
    EXPECT_EQ(type.lSampleSize, header.bmiHeader.biSizeImage);
}

// Each test loads the filter library afresh with its own block name and an empty log, and leaves
// no registration behind.
class vcamHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Logs go first so that each occurrence count covers only this test's lines.
        removeFilterLogs();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // libraryPath is virtual: the placeholder fixture loads a copy from its own folder
        // instead.
        library = std::make_unique<FilterLibrary>(libraryPath());
        ASSERT_TRUE(library->loaded()) << libraryPath();
    }

    // Teardown order matters: COM objects live in the library's code, so they are released before
    // the library unloads, and COM is uninitialized last.
    void TearDown() override
    {
        releaseGraph();
        library.reset();
        CoUninitialize();
        // A registration the test made stays out of the next test's registry.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey.c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kInstanceKey.c_str());
    }

    // Stops the graph, takes its filters out and lets go of everything.
    void releaseGraph()
    {
        // Stopping before clearing lets the camera's streaming thread end before its filter leaves
        // the graph.
        if (graph) {
            graph->stop();
            graph->clear();
            graph->Release();
        }
        if (cameraPin)
            cameraPin->Release();
        if (camera)
            camera->Release();
        if (sink)
            sink->Release();
        // Nulling every pointer makes a second call a no-op, so a test may release and rebuild the
        // graph and TearDown can still call this.
        graph = nullptr;
        cameraPin = nullptr;
        camera = nullptr;
        sink = nullptr;
    }

    // A compile-time path to the built library.
    virtual std::string libraryPath() const { return TAVRO_VCAM_LIBRARY; }

    // Registers the library and creates a filter by its class, as a host
    // opening the camera does.
    IBaseFilter *createCamera()
    {
        // EXPECT rather than ASSERT because a fatal assertion cannot return a value; callers check
        // the result for null.
        EXPECT_EQ(library->DllRegisterServer(), S_OK);
        IBaseFilter *filter = nullptr;
        // Goes through the registry as a host does, so this fails with REGDB_E_CLASSNOTREG if
        // registration did not take.
        EXPECT_EQ(CoCreateInstance(vx::CLSID_VirtualCamera, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void **>(&filter)),
                  S_OK);
        return filter;
    }

    // The camera and a sink in a graph, not connected yet.
    void makeGraph()
    {
        // Fatal assertions here return only from makeGraph; callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        camera = createCamera();
        ASSERT_NE(camera, nullptr);
        cameraPin = FirstPin(camera);
        ASSERT_NE(cameraPin, nullptr);
        sink = SinkFilter::create();
        graph = TestGraph::create();
        // Both filters are in the graph but unconnected; connect joins the camera's first pin to
        // the sink's pin.
        graph->AddFilter(camera, u"Camera");
        graph->AddFilter(sink, u"Sink");
    }

    // A null type lets the two pins negotiate; a given type forces that exact mode.
    HRESULT connect(const AM_MEDIA_TYPE *type) { return graph->ConnectDirect(cameraPin, sink->pin(), type); }

    // Declared first, so it is built before the library loads and destroyed after every other
    // member, keeping the block name valid while the filter runs.
    ScopedBlockName blockName;
    std::unique_ptr<FilterLibrary> library;
    TestGraph *graph = nullptr;
    IBaseFilter *camera = nullptr;
    IPin *cameraPin = nullptr;
    SinkFilter *sink = nullptr;
};

// Each entry point rejects bad arguments in a fixed order, and the unload check follows server
// locks and live objects.
TEST_F(vcamHost, EntryPointsCheckTheirArgumentsInOrder)
{
    // The load line names this process's PID and its real executable path, written when the
    // library attached.
    EXPECT_NE(readFilterLog().find("Caller started or restarted with PID: " + std::to_string(::getpid())
                                   + ", host(64-bit): " + realPath("/proc/self/exe") + "\r\n"),
              std::string::npos);

    IClassFactory *factory = nullptr;
    // A null output pointer is refused before the class is even looked at, so the foreign class
    // still yields E_POINTER.
    EXPECT_EQ(library->DllGetClassObject(kForeignClass, IID_IClassFactory, nullptr), E_POINTER);
    std::string log = readFilterLog();
    EXPECT_EQ(countOccurrences(log, "][DllGetClassObject]DllGetClassObject 1\r\n"), 1);
    EXPECT_EQ(countOccurrences(log, "][DllGetClassObject]!object\r\n"), 1);
    // With a pointer but an unknown class the answer is E_INVALIDARG; with the right class and a
    // wrong interface it is E_NOINTERFACE.
    EXPECT_EQ(library->DllGetClassObject(kForeignClass, IID_IClassFactory, reinterpret_cast<void **>(&factory)),
              E_INVALIDARG);
    EXPECT_EQ(library->DllGetClassObject(vx::CLSID_VirtualCamera, IID_IBaseFilter, reinterpret_cast<void **>(&factory)),
              E_NOINTERFACE);
    EXPECT_EQ(countOccurrences(readFilterLog(), "]DllGetClassObject 2\r\n"), 1);
    ASSERT_EQ(library->DllGetClassObject(vx::CLSID_VirtualCamera, IID_IClassFactory,
                                         reinterpret_cast<void **>(&factory)),
              S_OK);

    // Aggregation and interfaces the filter lacks leave nothing alive.
    IUnknown *object = reinterpret_cast<IUnknown *>(0x1);
    // The output is preset to 0x1 so the check below proves the factory nulls it on failure;
    // asking for IID_IUnknown with an outer object counts as aggregation.
    EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, reinterpret_cast<void **>(&object)), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, reinterpret_cast<void **>(&object)), E_NOINTERFACE);
    // Nothing is alive after the refusals, so unloading is allowed.
    EXPECT_EQ(library->DllCanUnloadNow(), S_OK);

    // Server locks and live filters keep the library loaded.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // Two locks and one unlock leave one lock held, which alone keeps the library loaded.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(library->DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    IBaseFilter *filter = nullptr;
    // The factory's release does not allow unloading while the filter it made is alive; the
    // filter's last Release returning 0 does.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void **>(&filter)), S_OK);
    factory->Release();
    EXPECT_EQ(library->DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(library->DllCanUnloadNow(), S_OK);
    log = readFilterLog();
    // Each lock value appears twice across the four LockServer calls; the four DllCanUnloadNow
    // calls produce two lines of each refCnt pair.
    EXPECT_EQ(countOccurrences(log, "][LockServer]LockServer, lock:1\r\n"), 2);
    EXPECT_EQ(countOccurrences(log, "][LockServer]LockServer, lock:0\r\n"), 2);
    EXPECT_EQ(countOccurrences(log, "]DllCanUnloadNow canUnload, refCnt:0,1\r\n"), 2);
    EXPECT_EQ(countOccurrences(log, "]DllCanUnloadNow canUnload, refCnt:1,0\r\n"), 2);

    // Unloading the library runs its detach.
    library.reset();
    // Destroying the FilterLibrary unloads the library, which must run its process detach and log
    // the stop.
    EXPECT_NE(readFilterLog().find("][DllMain]Caller stopped with PID: " + std::to_string(::getpid()) + "\r\n"),
              std::string::npos);
}

// The FilterData of the camera's category entry.
std::string expectedFilterData()
{
    // Builds the expected REG_BINARY value byte by byte for comparison with what the registration
    // wrote.
    std::string out;
    // Writes a 32-bit value little-endian: 0x00200000 becomes the bytes 00 00 20 00.
    const auto dword = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // GUIDs are appended in their in-memory layout.
    const auto guid = [&](const GUID &value) { out.append(reinterpret_cast<const char *>(&value), sizeof value); };
    dword(1); // version
    dword(0x00200000); // merit: do not use
    dword(1); // pins
    dword(2); // output only
    guid(GUID_NULL); // connects to no filter
    dword(6);
    // The six UTF-16 units of "Output", low byte first, with no terminator after them.
    for (char16_t unit : std::u16string(u"Output")) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    dword(0); // connects to no pin
    dword(1); // media types
    guid(MEDIATYPE_Video);
    guid(MEDIASUBTYPE_I420);
    return out;
}

// Registration writes the server and category keys, removes a per-user leftover, can repeat, and
// unregisters idempotently.
TEST_F(vcamHost, RegistersServerKeysAndTheCaptureCategoryEntry)
{
    // A per-user copy of the class key is a leftover of an older install.
    HKEY key = nullptr;
    // Creating the subkey also creates the per-user class key that registration must remove.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (kClassKey + u"\\InprocServer32").c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);

    ASSERT_EQ(library->DllRegisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kClassKey));
    DWORD type = 0;
    // The unnamed default value of the class key holds the friendly name; ReadValue overwrites
    // type on every call.
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kClassKey, nullptr, &type), bytesOf(u"TAVRO STUDIO Virtual Camera"));
    EXPECT_EQ(bytesOf(u"TAVRO STUDIO Virtual Camera").size(), 56u);
    EXPECT_EQ(type, REG_SZ);
    const std::u16string server = kClassKey + u"\\InprocServer32";
    // The in-process server path is the canonical path of the loaded library, in UTF-16.
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, server, nullptr, &type),
              bytesOf(tavro::dshow::Utf8ToUtf16(realPath(TAVRO_VCAM_LIBRARY))));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, server, u"ThreadingModel", &type), bytesOf(u"Both"));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kInstanceKey, u"FriendlyName", &type),
              bytesOf(u"TAVRO STUDIO Virtual Camera"));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kInstanceKey, u"CLSID", &type), bytesOf(kClassText));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kInstanceKey, u"FilterData", &type), expectedFilterData());
    // type here is the one from the FilterData read just above.
    EXPECT_EQ(type, REG_BINARY);

    // Registering again overwrites in place.
    ASSERT_EQ(library->DllInstall(1, nullptr), S_OK);
    std::string log = readFilterLog();
    EXPECT_EQ(countOccurrences(log, "][RemoveUserClassesLeftover]removed leftover CLSID key under "
                                    "HKCU\\Software\\Classes\r\n"),
              1);
    // The leftover is removed only on the first registration, so that line is counted once.
    EXPECT_EQ(countOccurrences(log, "]RegisterVirtualCameraFilter ok, cost: "), 2);
    EXPECT_EQ(countOccurrences(log, "rolled back"), 0);

    // A host finds the library through the registration.
    IBaseFilter *filter = nullptr;
    // After the registration, CoCreateInstance must reach this library and the filter must report
    // the camera class.
    ASSERT_EQ(CoCreateInstance(vx::CLSID_VirtualCamera, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void **>(&filter)),
              S_OK);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, vx::CLSID_VirtualCamera);
    filter->Release();

    // Any install flag but 1 unregisters; unregistering twice still succeeds.
    EXPECT_EQ(library->DllInstall(2, nullptr), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kClassKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kInstanceKey));
    EXPECT_EQ(library->DllUnregisterServer(), S_OK);
    log = readFilterLog();
    EXPECT_EQ(countOccurrences(log, "]DllUnregisterServer done, filter: ok, server: ok, cost: "), 1);
    EXPECT_EQ(countOccurrences(log, "]DllUnregisterServer done, filter: failed, server: failed, cost: "), 1);
    // An already absent key produces no RegDeleteTree line.
    EXPECT_EQ(countOccurrences(log, "RegDeleteTree CLSID"), 0) << "an absent key is no error to report";
}

// Each case denies writing one registry key; registration must fail with E_FAIL, undo what it had
// written and log the failing step.
TEST_F(vcamHost, FailedRegistrationLeavesNothingBehind)
{
    struct Case
    {
        std::u16string deniedKey;
        std::vector<std::string> lines;
    };
    // Cases in the order registration reaches the keys: the category entry, the class key, and the
    // server subkey whose failure rolls back the class key just created.
    const Case cases[] = {
        {u"SOFTWARE\\Classes\\CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}",
         {"][RegisterVirtualCameraFilter]IFilterMapper2::RegisterFilter failed, hr: 0x80070005\r\n",
          "][DllRegisterServer]RegisterVirtualCameraFilter failed, cost: ",
          "][UnregisterVirtualCameraFilter]IFilterMapper2::UnregisterFilter failed, hr: 0x80070002\r\n"}},
        {kClassKey,
         {"][LogRegistryError]RegCreateKeyEx CLSID failed, error: 5 (0x00000005)\r\n",
          "][DllRegisterServer]RegisterVirtualCameraServer failed, cost: "}},
        {kClassKey + u"\\InprocServer32",
         {"][LogRegistryError]RegCreateKeyEx InprocServer32 failed, error: 5 (0x00000005)\r\n",
          "][operator ()]rolled back newly created CLSID key\r\n",
          "][DllRegisterServer]RegisterVirtualCameraServer failed, cost: "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(tavro::dshow::Utf16ToUtf8(c.deniedKey));
        // The variable holds the full path of the key to deny, with the root spelled
        // HKEY_LOCAL_MACHINE.
        const std::string denied = "HKEY_LOCAL_MACHINE\\" + tavro::dshow::Utf16ToUtf8(c.deniedKey);
        ::setenv(tavro::dshow::kRegistryDenyVariable, denied.c_str(), 1);
        // Remembering the log size lets each case read only the lines it produced.
        const std::size_t before = readFilterLog().size();
        EXPECT_EQ(library->DllRegisterServer(), E_FAIL);
        ::unsetenv(tavro::dshow::kRegistryDenyVariable);

        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kClassKey));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kInstanceKey));
        const std::string log = readFilterLog().substr(before);
        // Each expected line occurs exactly once in the case's own lines.
        for (const std::string &line : c.lines)
            EXPECT_EQ(countOccurrences(log, line), 1) << line;
        IBaseFilter *filter = nullptr;
        // Nothing registered means a host cannot create the camera.
        EXPECT_EQ(CoCreateInstance(vx::CLSID_VirtualCamera, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void **>(&filter)),
                  REGDB_E_CLASSNOTREG);
    }
}

// Without a writer the camera assumes a landscape canvas and offers three subtypes of six modes
// each: NV12 at 0 to 5, I420 at 6 to 11, YUY2 at 12 to 17.
TEST_F(vcamHost, OffersEighteenMediaTypesAndCaptureCapabilities)
{
    camera = createCamera();
    ASSERT_NE(camera, nullptr);
    cameraPin = FirstPin(camera);
    ASSERT_NE(cameraPin, nullptr);
    std::string log = readFilterLog();
    // No writer has opened the block in this test, hence the landscape default and the fps
    // warning.
    EXPECT_EQ(countOccurrences(log, "Shared memory unavailable, assume landscape canvas at default fps\r\n"), 1);
    EXPECT_EQ(countOccurrences(log, "Canvas fps is 30, host picking 60fps will get duplicated frames\r\n"), 1);

    const std::vector<CMediaType> types = offeredTypes(cameraPin);
    ASSERT_EQ(types.size(), 18u);
    // All 18 types carry 333333, the 30 fps interval, at these three indexes.
    expectFormat(types[0], {MEDIASUBTYPE_NV12, 1280, 720, 333333}, "index 0");
    expectFormat(types[6], {MEDIASUBTYPE_I420, 1280, 720, 333333}, "index 6");
    expectFormat(types[17], {MEDIASUBTYPE_YUY2, 3840, 2160, 333333}, "index 17");
    const VIDEOINFOHEADER first = VideoInfo(types[0]);
    EXPECT_EQ(first.bmiHeader.biSize, 40u);
    EXPECT_EQ(first.bmiHeader.biPlanes, 1);
    // NV12 carries 12 bits per pixel: 1280 × 720 × 12 / 8 = 1382400 bytes.
    EXPECT_EQ(first.bmiHeader.biBitCount, 12);
    EXPECT_EQ(first.bmiHeader.biCompression, MAKEFOURCC('N', 'V', '1', '2'));
    EXPECT_EQ(first.bmiHeader.biSizeImage, 1382400u);
    // YUY2 at 3840x2160 takes 2 bytes per pixel: 3840 × 2160 × 2 = 16588800.
    EXPECT_EQ(VideoInfo(types[17]).bmiHeader.biSizeImage, 16588800u);
    // The enumeration asks for a 19th type and is refused once, which ends the list.
    EXPECT_EQ(countOccurrences(readFilterLog(), "VirtualCameraPin::GetMediaType out of range, index: 18\r\n"), 1);

    // The configuration interfaces are found on the filter as on the pin.
    IAMStreamConfig *config = query<IAMStreamConfig>(camera, IID_IAMStreamConfig);
    ASSERT_NE(config, nullptr);
    int count = 0;
    int size = 0;
    EXPECT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 18);
    // 128 bytes is sizeof(VIDEO_STREAM_CONFIG_CAPS), the size of the caps buffer passed below.
    EXPECT_EQ(size, 128);
    AM_MEDIA_TYPE *type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    // Index 17 is the last mode; the caps structure is written into the buffer as raw bytes.
    ASSERT_EQ(config->GetStreamCaps(17, &type, reinterpret_cast<BYTE *>(&caps)), S_OK);
    expectFormat(*type, {MEDIASUBTYPE_YUY2, 3840, 2160, 333333}, "caps 17");
    DeleteMediaType(type);
    EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
    // Both bit rates equal the frame's byte size times 30: 16588800 × 30 = 497664000.
    EXPECT_EQ(caps.MinBitsPerSecond, 497664000);
    EXPECT_EQ(caps.MaxBitsPerSecond, 497664000);
    EXPECT_EQ(caps.MinFrameInterval, 333333);
    EXPECT_EQ(caps.MaxFrameInterval, 333333);
    EXPECT_EQ(caps.MaxOutputSize.cx, 3840);
    EXPECT_EQ(caps.CropGranularityY, 2160);
    // 18 is one past the end and -1 is before it; both are refused.
    EXPECT_EQ(config->GetStreamCaps(18, &type, reinterpret_cast<BYTE *>(&caps)), E_INVALIDARG);
    EXPECT_EQ(config->GetStreamCaps(-1, &type, reinterpret_cast<BYTE *>(&caps)), E_INVALIDARG);
    // Before any SetFormat the current format is the first offered mode.
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    expectFormat(*type, {MEDIASUBTYPE_NV12, 1280, 720, 333333}, "current format");
    DeleteMediaType(type);
    config->Release();

    IKsPropertySet *properties = query<IKsPropertySet>(camera, IID_IKsPropertySet);
    ASSERT_NE(properties, nullptr);
    GUID category = GUID_NULL;
    DWORD returned = 0;
    // The pin category answers a 16-byte GUID and reports 16 bytes returned.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, 0, nullptr, 0, &category, sizeof category, &returned), S_OK);
    EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
    EXPECT_EQ(returned, 16u);
    // A buffer one byte short of a GUID is refused.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, 0, nullptr, 0, &category, 15, &returned), E_UNEXPECTED);
    // An unknown property id and an unknown property set each give their own error code.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, 1, nullptr, 0, &category, sizeof category, &returned),
              MakeHresult(0x80070490u));
    EXPECT_EQ(properties->Get(FORMAT_VideoInfo, 0, nullptr, 0, &category, sizeof category, &returned),
              MakeHresult(0x80070492u));
    DWORD support = 0;
    EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, 0, &support), S_OK);
    EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET);
    // The category can only be read: QuerySupported reports get, and Set is not implemented.
    EXPECT_EQ(properties->Set(AMPROPSETID_Pin, 0, nullptr, 0, &category, sizeof category), E_NOTIMPL);
    properties->Release();
}

// QueryAccept accepts only types whose subtype, size and interval match an offered mode exactly
// and whose format block is complete.
TEST_F(vcamHost, CheckMediaTypeTakesOnlyOfferedFormatsAndExactIntervals)
{
    camera = createCamera();
    ASSERT_NE(camera, nullptr);
    cameraPin = FirstPin(camera);
    ASSERT_NE(cameraPin, nullptr);
    struct Case
    {
        const char *what;
        CMediaType type;
        HRESULT accepted;
    };
    CMediaType notVideo = VideoType(MEDIASUBTYPE_NV12, 1280, 720, 333333, 12);
    // SetType replaces the major type, so this type names NV12 as its major type instead of video.
    notVideo.SetType(&MEDIASUBTYPE_NV12);
    CMediaType shortBlock = VideoType(MEDIASUBTYPE_NV12, 1280, 720, 333333, 12);
    // 80 bytes is less than the 88 a VIDEOINFOHEADER needs.
    shortBlock.cbFormat = 80;
    // Accepted types come from the NV12, I420 and YUY2 lists; every other case changes one
    // property and gets S_FALSE.
    const Case cases[] = {
        {"NV12 1280x720@30", VideoType(MEDIASUBTYPE_NV12, 1280, 720, 333333, 12), S_OK},
        {"I420 1920x1080@60", VideoType(MEDIASUBTYPE_I420, 1920, 1080, 166666, 12), S_OK},
        {"YUY2 3840x2160@30", VideoType(MEDIASUBTYPE_YUY2, 3840, 2160, 333333, 16), S_OK},
        {"interval one unit off", VideoType(MEDIASUBTYPE_NV12, 1280, 720, 333334, 12), S_FALSE},
        {"no interval", VideoType(MEDIASUBTYPE_NV12, 1280, 720, 0, 12), S_FALSE},
        {"top-down height", VideoType(MEDIASUBTYPE_NV12, 1280, -720, 333333, 12), S_FALSE},
        {"RGB24", VideoType(MEDIASUBTYPE_RGB24, 1280, 720, 333333, 24), S_FALSE},
        {"size without a mode", VideoType(MEDIASUBTYPE_NV12, 1366, 768, 333333, 12), S_FALSE},
        {"portrait mode on a landscape list", VideoType(MEDIASUBTYPE_NV12, 720, 1280, 333333, 12), S_FALSE},
        {"not video", notVideo, S_FALSE},
        {"format block too short", shortBlock, S_FALSE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cameraPin->QueryAccept(&c.type), c.accepted) << c.what;
}

// One canvas a writer announces before the camera is created, with the log lines and first offered
// mode it should produce.
struct Canvas
{
    const char *name;
    int width;
    int height;
    int fps;
    const char *canvasLine;
    // A null fpsLine means no "Canvas fps is" line may appear at all.
    const char *fpsLine; // null: none expected
    Format first;
};

// gtest prints parameters with this, so a failure names the canvas.
void PrintTo(const Canvas &canvas, std::ostream *out)
{
    *out << canvas.name;
}

class vcamHostCanvas : public vcamHost, public ::testing::WithParamInterface<Canvas>
{
};

// The writer opens the block and announces its canvas before the camera exists, so the camera's
// first mode list already follows it.
TEST_P(vcamHostCanvas, ModeListFollowsTheAnnouncedCanvas)
{
    const Canvas &canvas = GetParam();
    vx::SharedMemoryWriter writer;
    ASSERT_TRUE(writer.open());
    // A canvas of 0x0 and fps 0 leaves the block open but announces nothing.
    if (canvas.width || canvas.height)
        writer.setInputResolution({canvas.width, canvas.height});
    if (canvas.fps)
        writer.setFps(static_cast<unsigned>(canvas.fps));

    camera = createCamera();
    ASSERT_NE(camera, nullptr);
    cameraPin = FirstPin(camera);
    ASSERT_NE(cameraPin, nullptr);
    const std::vector<CMediaType> types = offeredTypes(cameraPin);
    ASSERT_EQ(types.size(), 18u);
    expectFormat(types[0], canvas.first, "index 0");
    const std::string log = readFilterLog();
    EXPECT_EQ(countOccurrences(log, canvas.canvasLine), 1);
    // The fps line is counted by its prefix, so a line for any fps value would break the zero
    // count.
    EXPECT_EQ(countOccurrences(log, "Canvas fps is "), canvas.fpsLine ? 1 : 0);
    if (canvas.fpsLine) {
        EXPECT_EQ(countOccurrences(log, canvas.fpsLine), 1);
    }
    // Closing the writer before teardown releases the block while the library is still loaded.
    writer.close();
}

// Portrait puts 720x1280 first; square and unannounced canvases keep the landscape list; only the
// 60 fps canvas has no fps warning.
INSTANTIATE_TEST_SUITE_P(
    Canvases, vcamHostCanvas,
    ::testing::Values(
        Canvas{"Portrait", 1080, 1920, 30, "Canvas format: 1080x1920@30\r\n", "Canvas fps is 30, host picking",
               {MEDIASUBTYPE_NV12, 720, 1280, 333333}},
        Canvas{"Square", 1080, 1080, 60, "Canvas format: 1080x1080@60\r\n", nullptr,
               {MEDIASUBTYPE_NV12, 1280, 720, 333333}},
        Canvas{"NotAnnounced", 0, 0, 0, "Canvas format: 0x0@0\r\n", "Canvas fps is 0, host picking",
               {MEDIASUBTYPE_NV12, 1280, 720, 333333}}),
    [](const ::testing::TestParamInfo<Canvas> &info) { return std::string(info.param.name); });

// SetFormat is refused for null or while running; once stopped it reconnects the graph in the
// chosen mode and narrows the offer to that subtype with the mode first.
TEST_F(vcamHost, SetFormatWhileStoppedNarrowsTheOfferAndReconnects)
{
    ASSERT_NO_FATAL_FAILURE(makeGraph());
    ASSERT_EQ(connect(nullptr), S_OK);
    // Negotiation without a type takes the first mode, NV12 1280x720 at 30 fps.
    expectFormat(sink->pin()->connectionType(), {MEDIASUBTYPE_NV12, 1280, 720, 333333}, "first connection");

    IAMStreamConfig *config = query<IAMStreamConfig>(cameraPin, IID_IAMStreamConfig);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->SetFormat(nullptr), E_FAIL);
    AM_MEDIA_TYPE *wanted = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    // Index 15 is the fourth YUY2 mode (12 + 3), 1920x1080 at 60 fps.
    ASSERT_EQ(config->GetStreamCaps(15, &wanted, reinterpret_cast<BYTE *>(&caps)), S_OK);
    expectFormat(*wanted, {MEDIASUBTYPE_YUY2, 1920, 1080, 166666}, "caps 15");

    ASSERT_EQ(graph->run(), S_OK);
    // The graph is stopped before trying again, and stopping alone must cause no reconnection.
    EXPECT_EQ(config->SetFormat(wanted), E_FAIL) << "the format never changes under a running stream";
    ASSERT_EQ(graph->stop(), S_OK);
    EXPECT_EQ(graph->reconnects(), 0);

    EXPECT_EQ(config->SetFormat(wanted), S_OK);
    DeleteMediaType(wanted);
    // The accepted SetFormat reconnects exactly once, through the graph.
    EXPECT_EQ(graph->reconnects(), 1);
    EXPECT_EQ(graph->lastReconnect(), S_OK);
    expectFormat(sink->pin()->connectionType(), {MEDIASUBTYPE_YUY2, 1920, 1080, 166666}, "reconnection");

    // The narrowed offer holds only the six YUY2 modes, with the chosen one moved to the front and
    // the others in their old order.
    const std::vector<CMediaType> types = offeredTypes(cameraPin);
    ASSERT_EQ(types.size(), 6u);
    const std::pair<LONG, LONG> sizes[] = {{1920, 1080}, {1280, 720}, {1280, 720}, {1920, 1080}, {2560, 1440},
                                           {3840, 2160}};
    const REFERENCE_TIME intervals[] = {166666, 333333, 166666, 333333, 333333, 333333};
    for (std::size_t i = 0; i < types.size(); ++i)
        expectFormat(types[i], {MEDIASUBTYPE_YUY2, sizes[i].first, sizes[i].second, intervals[i]}, "narrowed");

    // The capability list keeps all 18 entries, reordered: YUY2 now fills indexes 0 to 5 and NV12
    // 6 to 11, still with 1920x1080 at 60 fps first.
    int count = 0;
    int size = 0;
    EXPECT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 18);
    ASSERT_EQ(config->GetStreamCaps(0, &wanted, reinterpret_cast<BYTE *>(&caps)), S_OK);
    expectFormat(*wanted, {MEDIASUBTYPE_YUY2, 1920, 1080, 166666}, "caps 0");
    DeleteMediaType(wanted);
    ASSERT_EQ(config->GetStreamCaps(6, &wanted, reinterpret_cast<BYTE *>(&caps)), S_OK);
    expectFormat(*wanted, {MEDIASUBTYPE_NV12, 1920, 1080, 166666}, "caps 6");
    DeleteMediaType(wanted);
    config->Release();

    const std::string log = readFilterLog();
    EXPECT_EQ(countOccurrences(log, "][promotePixelFormat]Pixel format promoted to front: 1\r\n"), 1);
    EXPECT_EQ(countOccurrences(log, "][promoteMode]Mode promoted to front: 1920x1080@60\r\n"), 1);
}

// SetFormat must not hold the filter locked while the graph reconnects on another thread and waits
// there for the filter.
TEST_F(vcamHost, SetFormatLeavesTheFilterFreeWhileTheGraphReconnects)
{
    ASSERT_NO_FATAL_FAILURE(makeGraph());
    ASSERT_EQ(connect(nullptr), S_OK);
    // The graph reconnects on a thread of its own and waits for it there.
    graph->reconnectOnAnotherThread(true);
    IAMStreamConfig *config = query<IAMStreamConfig>(cameraPin, IID_IAMStreamConfig);
    ASSERT_NE(config, nullptr);
    AM_MEDIA_TYPE *wanted = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(config->GetStreamCaps(15, &wanted, reinterpret_cast<BYTE *>(&caps)), S_OK);
    // Runs SetFormat on its own thread so the test can notice a hang instead of hanging.
    auto set = std::async(std::launch::async, [&] { return config->SetFormat(wanted); });
    if (set.wait_for(10s) != std::future_status::ready) {
        // Two threads wait for each other for good: nothing to clean up.
        std::fprintf(stderr, "SetFormat and the graph's reconnection deadlocked\n");
        // _Exit skips destructors, since the future's destructor would block on the stuck thread.
        std::_Exit(1);
    }
    EXPECT_EQ(set.get(), S_OK);
    DeleteMediaType(wanted);
    config->Release();
    EXPECT_EQ(graph->reconnects(), 1);
    EXPECT_EQ(graph->lastReconnect(), S_OK);
    expectFormat(sink->pin()->connectionType(), {MEDIASUBTYPE_YUY2, 1920, 1080, 166666}, "reconnection");
}

// Registration without a module handle would write the host's path, so it is refused; with the
// library's real handle it succeeds.
TEST_F(vcamHost, RegistrationWithoutAModuleHandleIsRefused)
{
    // dladdr on the library's own DllMain gives the base address of the loaded library.
    Dl_info own{};
    ASSERT_NE(dladdr(reinterpret_cast<const void *>(library->DllMain), &own), 0);
    // A load that never learnt its own handle would name the host.
    library->DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
    // With a null handle nothing is written and neither key appears.
    EXPECT_EQ(library->DllRegisterServer(), E_FAIL);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kClassKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kInstanceKey));
    EXPECT_EQ(countOccurrences(readFilterLog(), "][RegisterVirtualCameraServer]no module path (no module handle), "
                                                "refusing to register\r\n"),
              1);

    // Attaching again with the library's base address restores its module path, so the server path
    // is the library's own.
    library->DllMain(reinterpret_cast<HINSTANCE>(own.dli_fbase), DLL_PROCESS_ATTACH, nullptr);
    ASSERT_EQ(library->DllRegisterServer(), S_OK);
    DWORD type = 0;
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kClassKey + u"\\InprocServer32", nullptr, &type),
              bytesOf(tavro::dshow::Utf8ToUtf16(realPath(TAVRO_VCAM_LIBRARY))));
}

// The camera keeps a sink-offered allocator only when it grants whole buffers of the frame size,
// and otherwise decides with its own.
TEST_F(vcamHost, BufferNegotiationTakesOnlyWholeBuffers)
{
    struct Case
    {
        const char *what;
        OfferedAllocator::Behaviour behaviour;
        bool sinkAllocatorKept;
        const char *grantLine;
    };
    // Each case is a sink allocator's behaviour; the granted line always shows 1382400-byte
    // buffers, the NV12 1280x720 frame.
    const Case cases[] = {
        {"two buffers", {2, 0, false, false}, true, "allocator returned 2, cbBuffer=1382400\r\n"},
        {"smaller buffers", {0, 16, false, false}, false, "allocator returned 1, cbBuffer=1382400\r\n"},
        {"refusal", {0, 0, false, true}, false, "allocator returned 1, cbBuffer=1382400\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds a new graph and releases it at the end of the loop.
        ASSERT_NO_FATAL_FAILURE(makeGraph());
        sink->pin()->offerAllocator(c.behaviour);
        const std::size_t before = readFilterLog().size();
        ASSERT_EQ(connect(nullptr), S_OK);
        // The sink learns which allocator was chosen; comparing it with the one it offered tells
        // whether its own was kept.
        EXPECT_EQ(sink->pin()->notifiedAllocator() == sink->pin()->offeredAllocator(), c.sinkAllocatorKept);
        const std::string log = readFilterLog().substr(before);
        // When the sink's allocator is not kept the buffer-size line appears twice.
        EXPECT_EQ(countOccurrences(log, "][DecideBufferSize]m_mt DecideBufferSize\r\n"), c.sinkAllocatorKept ? 1 : 2);
        EXPECT_EQ(countOccurrences(log, c.grantLine), 1);
        releaseGraph();
    }
}

// A sample smaller than the frame is delivered without a picture, and the refusal is logged once
// however many samples arrive.
TEST_F(vcamHost, SampleSmallerThanTheFrameGetsNoPicture)
{
    ASSERT_NO_FATAL_FAILURE(makeGraph());
    // An allocator that reports the requested size but hands out less.
    sink->pin()->offerAllocator({0, 4096, true, false});
    ASSERT_EQ(connect(nullptr), S_OK);
    ASSERT_EQ(graph->run(), S_OK);
    ASSERT_TRUE(sink->pin()->waitForSamples(3, kSlowMachine));
    ASSERT_EQ(graph->stop(), S_OK);
    for (const ReceivedSample &sample : sink->pin()->takeSamples()) {
        // 1382400 − 4096 = 1378304 bytes, the size the log line names.
        ASSERT_EQ(sample.data.size(), 1382400u - 4096u);
        // Every byte of each short sample is 0x7F.
        EXPECT_EQ(std::count(sample.data.begin(), sample.data.end(), 0x7F), static_cast<long>(sample.data.size()));
    }
    EXPECT_EQ(countOccurrences(readFilterLog(),
                               "][outputFrame]outputFrame: sample of 1378304 bytes is smaller than the frame "
                               "(1382400 bytes), refused\r\n"),
              1);
}

// A writer process: announces a 1280x720 canvas at 60 fps and writes a
// frame; at each step of the test it writes the next frame, then closes
// the block, then ends.
void runWriter(const ChildProcess::Channel &parent, int width, int height, std::initializer_list<int> seeds)
{
    // A failed open returns at once without answering, so the test's first stepped() fails.
    vx::SharedMemoryWriter writer;
    if (!writer.open())
        return;
    // The canvas stays 1280x720 at 60 fps whatever frame size is written, so smaller frames must
    // be scaled.
    writer.setInputResolution({1280, 720});
    writer.setFps(60);
    bool first = true;
    for (const int seed : seeds) {
        // The first frame goes out without waiting; each later one waits for the test's step, and
        // a closed pipe ends the child.
        if (!first && !parent.wait())
            return;
        first = false;
        // Luma stride is the width and chroma stride half of it, so the planes are tightly packed.
        const TestFrame frame(width, height, width, width / 2, seed);
        // A reader may be copying: the write is refused until it is done.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The write is retried every millisecond for up to 10 seconds; giving up ends the child
        // without answering.
        while (!writer.writeFrame(frame.frame())) {
            if (std::chrono::steady_clock::now() > deadline)
                return;
            std::this_thread::sleep_for(1ms);
        }
        parent.send();
    }
    // One more step closes the block, its answer confirms the close, and a final step lets the
    // child return.
    parent.wait();
    writer.close();
    parent.send();
    parent.wait();
}

// Writer frames arrive with contiguous 60 fps timestamps, the next frame follows, and a closed
// block yields the placeholder.
TEST_F(vcamHost, WriterFramesArriveTimedThenThePlaceholder)
{
    ChildProcess writer([](const ChildProcess::Channel &parent) { runWriter(parent, 1280, 720, {7, 8}); });
    // Waits until the writer's first frame is in the block before the camera starts.
    ASSERT_TRUE(writer.stepped());

    ASSERT_NO_FATAL_FAILURE(makeGraph());
    const CMediaType i420 = VideoType(MEDIASUBTYPE_I420, 1280, 720, 166666, 12);
    // The sink is told to accept this I420 mode, which the forced connection below then uses.
    sink->pin()->accept(i420);
    ASSERT_EQ(connect(&i420), S_OK);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(graph->run(), S_OK);
    // Twelve samples all of the first frame, since the writer writes its second only on the next
    // step.
    ASSERT_TRUE(sink->pin()->waitForSamples(12, kSlowMachine));
    const std::vector<ReceivedSample> samples = sink->pin()->takeSamples();

    const std::vector<std::uint8_t> expected = TestFrame(1280, 720, 1280, 640, 7).packed();
    REFERENCE_TIME previousEnd = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        const ReceivedSample &sample = samples[i];
        ASSERT_EQ(sample.timeResult, S_OK);
        // Each sample spans exactly one 60 fps interval and starts no earlier than the previous
        // one ended.
        EXPECT_EQ(sample.end - sample.start, 166666);
        EXPECT_GE(sample.start, previousEnd);
        previousEnd = sample.end;
        EXPECT_TRUE(sample.data == expected);
    }
    // Time from run to the first arrival in 100 ns units, the unit of sample times; the + 1 below
    // absorbs rounding.
    const REFERENCE_TIME sinceStart
        = std::chrono::duration_cast<std::chrono::nanoseconds>(samples[0].arrival - started).count() / 100;
    EXPECT_GE(samples[0].start, 0);
    EXPECT_LE(samples[0].start, sinceStart + 1) << "the first sample starts when streaming started";
    // Paced at the frame interval: eleven intervals take well over half
    // their nominal time.
    EXPECT_GE(samples.back().arrival - samples.front().arrival, 11 * 16666us / 2);

    // The next frame the writer puts into the block follows.
    writer.step();
    ASSERT_TRUE(writer.stepped());
    const std::vector<std::uint8_t> next = TestFrame(1280, 720, 1280, 640, 8).packed();
    EXPECT_TRUE(
        sink->pin()->waitForSample([&](const ReceivedSample &s) { return s.data == next; }, kSlowMachine, nullptr));

    // The writer closes its block: the placeholder beside the library
    // follows, centred on black (the panel of its picture at x 330).
    writer.step();
    ASSERT_TRUE(writer.stepped());
    ReceivedSample placeholder;
    ASSERT_TRUE(sink->pin()->waitForSample([](const ReceivedSample &s) { return s.data.at(0) == 16; }, kSlowMachine,
                                           &placeholder));
    // x 310 is black and x 330 is inside the picture's panel, whose colour gives luma 45; the far
    // corner is black again.
    EXPECT_EQ(lumaAt(placeholder, 1280, 310, 360), 16);
    EXPECT_EQ(lumaAt(placeholder, 1280, 330, 360), luma(0x28, 0x22, 0x1E));
    EXPECT_EQ(lumaAt(placeholder, 1280, 1279, 719), 16);
    ASSERT_EQ(graph->stop(), S_OK);
    // The last step lets the child leave runWriter and exit with status 0.
    writer.step();
    EXPECT_EQ(writer.join(), 0);

    const std::string log = readFilterLog();
    // The switch to the placeholder is logged once, not once per frame.
    EXPECT_EQ(countOccurrences(log, "][outputFrame]outputFrame: loadStreamFrame failed, try placeholder\r\n"), 1);
    EXPECT_EQ(countOccurrences(log, "loadPlaceholder: GdiplusShutdown done, mapSize=4\r\n"), 1);
    EXPECT_EQ(countOccurrences(log, "][logFrameStats]OnThreadDestroy frame stats, total: "), 1);
    // The stats line names format 0 and the writer's announced 1280x720 at 60 fps.
    EXPECT_EQ(countOccurrences(log, ", fmt: 0, res: 1280x720@60, path fast/scale/repeat: "), 1);
    // A fast count of 0 would show as "0/" right after the label.
    EXPECT_EQ(countOccurrences(log, "path fast/scale/repeat: 0/"), 0) << "same-size frames take the fast path";
}

// The "total" and "repeat" figures of each stats line, in order.
std::vector<std::pair<long, long>> frameStats(const std::string &log)
{
    std::vector<std::pair<long, long>> stats;
    const std::string total = "OnThreadDestroy frame stats, total: ";
    const std::string path = "path fast/scale/repeat: ";
    // Searching from at + 1 finds the next stats line, not the same one.
    for (std::size_t at = log.find(total); at != std::string::npos; at = log.find(total, at + 1)) {
        const std::size_t paths = log.find(path, at);
        // A stats line without the path figures ends the scan.
        if (paths == std::string::npos)
            break;
        // The repeat figure follows the second slash after the label: in "path fast/scale/repeat:
        // 12/0/3" it is the 3.
        const std::size_t repeat = log.find('/', log.find('/', paths + path.size()) + 1) + 1;
        // stol reads the leading digits and stops at the first non-digit, so the rest of the line
        // is ignored.
        stats.emplace_back(std::stol(log.substr(at + total.size())), std::stol(log.substr(repeat)));
    }
    return stats;
}

// Two runs of one connection: each run's timestamps begin at its own start, and each run logs its
// own frame count.
TEST_F(vcamHost, RunStopRunStartsTimestampsAndStatisticsAgainAndPacesAtTheModeRate)
{
    ASSERT_NO_FATAL_FAILURE(makeGraph());
    const CMediaType i420 = VideoType(MEDIASUBTYPE_I420, 1280, 720, 333333, 12);
    ASSERT_EQ(connect(&i420), S_OK);
    std::vector<long> received;
    // Forty samples in the first run and five in the second; the received counts are kept for the
    // stats check.
    for (const std::size_t wanted : {40u, 5u}) {
        SCOPED_TRACE(wanted);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(graph->run(), S_OK);
        ASSERT_TRUE(sink->pin()->waitForSamples(wanted, kSlowMachine));
        // Stopping ends the streaming thread, which writes one stats line per run.
        ASSERT_EQ(graph->stop(), S_OK);
        const std::vector<ReceivedSample> samples = sink->pin()->takeSamples();
        received.push_back(static_cast<long>(samples.size()));
        const REFERENCE_TIME sinceStart
            = std::chrono::duration_cast<std::chrono::nanoseconds>(samples[0].arrival - started).count() / 100;
        EXPECT_GE(samples[0].start, 0);
        EXPECT_LE(samples[0].start, sinceStart + 1) << "each run's timestamps start at its own start";
        // At 30 fps forty samples take 1.3 s; never 40 within one second.
        if (wanted == 40) {
            // At 30 fps, 39 intervals between the first and fortieth arrival take 1.3 s nominally.
            EXPECT_GE(samples[39].arrival - samples[0].arrival, 1s);
        }
    }
    const std::vector<std::pair<long, long>> stats = frameStats(readFilterLog());
    ASSERT_EQ(stats.size(), 2u);
    // Each stats total equals the samples of its own run, so counts are reset on every run.
    EXPECT_EQ(stats[0].first, received[0]);
    EXPECT_EQ(stats[1].first, received[1]) << "the second run counts its own frames only";
}

// A stalled writer's last whole frame is repeated; a killed writer, which never closed its block,
// gives way to the placeholder.
TEST_F(vcamHost, AStalledWriterIsRepeatedAndAKilledOneGivesWayToThePlaceholder)
{
    // A writer that writes one frame and then keeps the block open until it
    // is killed.
    ChildProcess writer([](const ChildProcess::Channel &parent) {
        vx::SharedMemoryWriter block;
        const TestFrame frame(1280, 720, 1280, 640, 7);
        // A failed open or write ends the child without answering, so stepped() fails.
        if (!block.open() || !block.writeFrame(frame.frame()))
            return;
        parent.send();
        // pause keeps the process and its open block alive until kill.
        while (true)
            ::pause();
    });
    ASSERT_TRUE(writer.stepped());
    ASSERT_NO_FATAL_FAILURE(makeGraph());
    const CMediaType i420 = VideoType(MEDIASUBTYPE_I420, 1280, 720, 166666, 12);
    ASSERT_EQ(connect(&i420), S_OK);
    ASSERT_EQ(graph->run(), S_OK);
    const std::vector<std::uint8_t> expected = TestFrame(1280, 720, 1280, 640, 7).packed();
    // Waits until the writer's frame reaches the sink.
    ASSERT_TRUE(
        sink->pin()->waitForSample([&](const ReceivedSample &s) { return s.data == expected; }, kSlowMachine, nullptr));

    // The writer begins its next frame and stalls in it: the host keeps
    // getting the last whole one.
    {
        // Maps the live block from the test process and clears its readable flag, as a writer
        // starting its next frame would.
        BlockView block;
        ASSERT_TRUE(block.valid());
        vx::StoreFlag(block->readable, 0);
    }
    // Drops samples taken before the stall.
    sink->pin()->takeSamples();
    ASSERT_TRUE(sink->pin()->waitForSamples(5, kSlowMachine));
    // Every sample after the stall still carries the last whole frame.
    for (const ReceivedSample &sample : sink->pin()->takeSamples())
        EXPECT_TRUE(sample.data == expected);

    // The writer process dies without closing: the placeholder follows.
    writer.kill();
    ReceivedSample placeholder;
    ASSERT_TRUE(sink->pin()->waitForSample([](const ReceivedSample &s) { return s.data.at(0) == 16; }, kSlowMachine,
                                           &placeholder));
    EXPECT_EQ(lumaAt(placeholder, 1280, 330, 360), luma(0x28, 0x22, 0x1E));
    ASSERT_EQ(graph->stop(), S_OK);

    const std::string log = readFilterLog();
    EXPECT_EQ(countOccurrences(log, "][outputFrame]outputFrame: loadStreamFrame failed, try placeholder\r\n"), 1);
    const std::vector<std::pair<long, long>> stats = frameStats(log);
    // One run means one stats line.
    ASSERT_EQ(stats.size(), 1u);
    // Of the five samples after the stall, one may have been filled before it.
    EXPECT_GE(stats[0].second, 4) << "the stalled frames took the repeat path";
}

// Delivery requests that yield no sample are retried until samples come, and the null-sample line
// is logged at most once per 100 ms.
TEST_F(vcamHost, RequestsAnsweredWithoutASampleAreRetriedAndLoggedSparingly)
{
    ASSERT_NO_FATAL_FAILURE(makeGraph());
    // The sink's allocator here answers 300 requests with no sample before handing out real ones.
    sink->pin()->offerAllocator({0, 0, false, false, 300});
    const CMediaType i420 = VideoType(MEDIASUBTYPE_I420, 1280, 720, 333333, 12);
    ASSERT_EQ(connect(&i420), S_OK);
    auto *allocator = static_cast<OfferedAllocator *>(sink->pin()->offeredAllocator());
    // The camera must have kept this allocator, or the null samples would never be asked for.
    ASSERT_EQ(sink->pin()->notifiedAllocator(), sink->pin()->offeredAllocator());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(graph->run(), S_OK);
    ASSERT_TRUE(sink->pin()->waitForSamples(3, kSlowMachine));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(graph->stop(), S_OK);

    // All 300 null samples were used up before the three real samples arrived.
    EXPECT_EQ(allocator->nullSamplesGiven(), 300);
    const int lines = countOccurrences(readFilterLog(), "pSample is nullptr after GetDeliveryBuffer!\r\n");
    EXPECT_GE(lines, 1);
    // At most one line per 100 ms of retries, not one per retry.
    EXPECT_LE(lines, 2 + took / 100ms);
}

// 640x360 writer frames are scaled into the 1280x720 NV12 mode, taking the scale path and never
// failing to load.
TEST_F(vcamHost, SmallerWriterFramesAreScaledIntoTheMode)
{
    constexpr int kSeed = 3;
    // kSeed is constexpr, so the capture-less lambda may use it.
    ChildProcess writer([](const ChildProcess::Channel &parent) { runWriter(parent, 640, 360, {kSeed}); });
    ASSERT_TRUE(writer.stepped());

    ASSERT_NO_FATAL_FAILURE(makeGraph());
    const CMediaType nv12 = VideoType(MEDIASUBTYPE_NV12, 1280, 720, 166666, 12);
    ASSERT_EQ(connect(&nv12), S_OK);
    ASSERT_EQ(graph->run(), S_OK);
    ASSERT_TRUE(sink->pin()->waitForSamples(3, kSlowMachine));
    ASSERT_EQ(graph->stop(), S_OK);
    for (const ReceivedSample &sample : sink->pin()->takeSamples()) {
        ASSERT_EQ(sample.data.size(), 1382400u);
        // Scaling may blend neighbours, so the top-left luma needs only to be within 8 of the
        // source's top-left byte.
        EXPECT_NEAR(sample.data[0], TestFrame::value(0, 0, 0, kSeed), 8);
    }
    // The first step closes the block; the second lets the child exit.
    writer.step();
    ASSERT_TRUE(writer.stepped());
    writer.step();
    EXPECT_EQ(writer.join(), 0);
    const std::string log = readFilterLog();
    // A fast count of 0 shows every frame took another path; format 23 is what the log reports for
    // this connection.
    EXPECT_EQ(countOccurrences(log, ", fmt: 23, res: 1280x720@60, path fast/scale/repeat: 0/"), 1);
    EXPECT_EQ(countOccurrences(log, "loadStreamFrame failed"), 0);
}

// The library copied into a folder of its own, with a chosen picture beside
// it (or none), and no writer: every frame comes from the fallbacks.
struct Picture
{
    const char *name;
    // Takes the target file path; a null function writes no picture.
    void (*write)(const fs::path &file); // null: no picture
    // (x, y, luma) probes of the 1280x720 frame; none: a grey frame.
    std::vector<std::array<int, 3>> probes;
};

// Names the picture case in gtest's output.
void PrintTo(const Picture &picture, std::ostream *out)
{
    *out << picture.name;
}

// Loads a copy of the library from its own folder, so the picture placed beside it, or its
// absence, is what the filter finds.
class vcamHostPlaceholder : public vcamHost, public ::testing::WithParamInterface<Picture>
{
protected:
    void SetUp() override
    {
        // The folder lies under the data directory named by XDG_DATA_HOME; the name has a space in
        // it.
        folder_ = fs::path(std::getenv("XDG_DATA_HOME")) / "library copy";
        fs::create_directories(folder_);
        // The copy takes this file name, and placeholder.png sits beside it.
        fs::copy_file(TAVRO_VCAM_LIBRARY, folder_ / "tavro_virtual_camera_x64.so");
        // The picture is written before the base SetUp loads the library from the folder.
        if (GetParam().write)
            GetParam().write(folder_ / "placeholder.png");
        vcamHost::SetUp();
    }
    // The copy and its picture go with the test: the next one brings its own.
    void TearDown() override
    {
        // The base teardown unloads the library before its folder is removed.
        vcamHost::TearDown();
        fs::remove_all(folder_);
    }
    // The base SetUp calls this, so it loads the copy rather than the built library.
    std::string libraryPath() const override { return (folder_ / "tavro_virtual_camera_x64.so").string(); }

    fs::path folder_;
};

TEST_P(vcamHostPlaceholder, FallbackFramesShowThePictureCentredOnBlackElseGrey)
{
    const Picture &picture = GetParam();
    // No writer is started, so every frame comes from the placeholder or the gray fallback.
    ASSERT_NO_FATAL_FAILURE(makeGraph());
    const CMediaType i420 = VideoType(MEDIASUBTYPE_I420, 1280, 720, 333333, 12);
    ASSERT_EQ(connect(&i420), S_OK);
    ASSERT_EQ(graph->run(), S_OK);
    ASSERT_TRUE(sink->pin()->waitForSamples(3, kSlowMachine));
    ASSERT_EQ(graph->stop(), S_OK);
    const std::vector<ReceivedSample> samples = sink->pin()->takeSamples();
    for (const ReceivedSample &sample : samples) {
        ASSERT_EQ(sample.data.size(), 1382400u);
        if (picture.probes.empty()) {
            // Without a usable picture every byte of each sample is 0x7F.
            EXPECT_EQ(std::count(sample.data.begin(), sample.data.end(), 0x7F), 1382400);
            continue;
        }
        // Each probe is an (x, y, luma) triple read from the Y plane.
        for (const auto &[x, y, expected] : picture.probes)
            EXPECT_EQ(lumaAt(sample, 1280, x, y), expected) << x << "," << y;
    }
    const std::string log = readFilterLog();
    if (picture.probes.empty()) {
        // The gray fallback is logged once, while the picture is tried again for every frame, so
        // the startup and no-entry lines are at least one per sample.
        EXPECT_EQ(countOccurrences(log, "][outputFrame]outputFrame: placeholder failed, gray frame\r\n"), 1);
        EXPECT_GE(countOccurrences(log, "][loadPlaceholder]loadPlaceholder: GdiplusStartup ok\r\n"),
                  static_cast<int>(samples.size()));
        EXPECT_GE(countOccurrences(log, "loadPlaceholder: no entry for current resolution\r\n"),
                  static_cast<int>(samples.size()));
    } else {
        // A usable picture is generated once for the resolution and reused for later frames.
        EXPECT_EQ(countOccurrences(log, "loadPlaceholder: GdiplusStartup ok\r\n"), 1) << "generated once";
        // Drawn as 24-bit RGB, 1280 × 720 × 3 = 2764800 bytes, then converted to the 1382400-byte
        // I420 frame.
        EXPECT_EQ(countOccurrences(log, "loadPlaceholder: ScalePixelFormatFromRgb24 1280x720 srcSize=2764800 "
                                        "dstSize=1382400\r\n"),
                  1);
        EXPECT_EQ(countOccurrences(log, "placeholder failed"), 0);
    }
}

// A fatal assertion here returns only from this helper, so a failed save shows as a failure while
// SetUp goes on.
void writeImage(const fs::path &file, const QImage &image)
{
    // Qt writes the PNG; the filter must read it back.
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, vcamHostPlaceholder,
    ::testing::Values(
        Picture{"None", nullptr, {}},
        Picture{"NotAPicture",
                [](const fs::path &file) { std::ofstream(file) << "\x89PNG\r\n\x1a\n but nothing more"; },
                {}},
        Picture{"SmallOpaqueBlue",
                [](const fs::path &file) {
                    // A 200x100 opaque blue picture centred in 1280x720 covers x 540 to 739 and y
                    // 310 to 409; the probes test both edges of that box.
                    QImage image(200, 100, QImage::Format_ARGB32);
                    // Blue, with b = 255, gives luma (6375 + 128) >> 8 + 16 = 41.
                    image.fill(QColor(0, 0, 255));
                    writeImage(file, image);
                },
                {{0, 0, 16}, {539, 360, 16}, {540, 310, luma(255, 0, 0)}, {739, 409, luma(255, 0, 0)},
                 {740, 360, 16}, {640, 410, 16}}},
        Picture{"LargerThanTheFrameHalfTransparent",
                [](const fs::path &file) {
                    // Left half opaque red, right half white at half opacity.
                    QImage image(1400, 800, QImage::Format_ARGB32);
                    // 1400x800 is larger than the frame, and the probes show it cropped around its
                    // centre: the picture's x 700 falls on frame x 640, an offset of 60.
                    for (int y = 0; y < image.height(); ++y) {
                        for (int x = 0; x < image.width(); ++x)
                            image.setPixel(x, y, x < 700 ? qRgba(255, 0, 0, 255) : qRgba(255, 255, 255, 128));
                    }
                    // Opaque red gives luma 82; white at alpha 128 over black becomes about (128,
                    // 128, 128), luma 126.
                    writeImage(file, image);
                },
                {{0, 0, luma(0, 0, 255)}, {639, 719, luma(0, 0, 255)}, {640, 0, luma(128, 128, 128)},
                 {1279, 719, luma(128, 128, 128)}}}),
    [](const ::testing::TestParamInfo<Picture> &info) { return std::string(info.param.name); });

} // namespace
