// The extension-unit channel of a V4L2 camera: UVCIOC_CTRL_QUERY on its
// capture node, with the topology taken from its USB descriptors in sysfs.
#include "usbupgrader_camera.h"

#include "fic_protocol.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <map>
#include <new>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Result codes in the library's HRESULT style: 0 succeeds and every other value is a failure.
constexpr int32_t S_OK = 0;
constexpr int32_t E_POINTER = int32_t(0x80004003u);
constexpr int32_t E_FAIL = int32_t(0x80004005u);
constexpr int32_t E_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr int32_t E_INVALIDARG = int32_t(0x80070057u);
// Answered by a get with no buffer or length 0; the control's length travels in bytes_returned.
constexpr int32_t ERROR_MORE_DATA_HRESULT = int32_t(0x800700EAu);
// A request's node_id is past the end of the extension-unit list.
constexpr int32_t ERROR_NOT_FOUND_HRESULT = int32_t(0x80070490u);
// The request's property set differs from the GUID of the unit at that node.
constexpr int32_t ERROR_SET_NOT_FOUND_HRESULT = int32_t(0x80070492u);

constexpr uint8_t kInterfaceDescriptor = 0x04;
constexpr uint8_t kConfigurationDescriptor = 0x02;
constexpr uint8_t kClassInterfaceDescriptor = 0x24;
constexpr uint8_t kVideoClass = 0x0E;
constexpr uint8_t kVideoControlSubclass = 0x01;
constexpr uint8_t kExtensionUnitSubtype = 0x06;
// Shortest class-specific descriptor accepted: it must reach the unit id at offset 3 and the
// 16-byte GUID at offsets 4 to 19.
constexpr uint8_t kExtensionUnitMinLength = 24;

using GuidBytes = std::array<uint8_t, 16>;

// A unit's index in FilterState::units is its topology node number; id is the UVC unit id the
// driver query needs.
struct ExtensionUnit
{
    uint8_t id;
    GuidBytes guid; // as stored in the descriptor: first three fields little-endian
};

// Lays the GUID out in descriptor byte order so that it compares with ExtensionUnit::guid by ==;
// for example data1 0x12345678 becomes bytes 78 56 34 12.
GuidBytes guidBytes(const FicGuid &guid)
{
    GuidBytes bytes{};
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = uint8_t(guid.data1 >> (8 * i));
    bytes[4] = uint8_t(guid.data2);
    bytes[5] = uint8_t(guid.data2 >> 8);
    bytes[6] = uint8_t(guid.data3);
    bytes[7] = uint8_t(guid.data3 >> 8);
    std::memcpy(bytes.data() + 8, guid.data4, 8);
    return bytes;
}

// Fails only when the file cannot be opened or a read error occurs; an empty file succeeds with
// empty content.
bool readFile(const std::string &path, std::string &content)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Parses a sysfs hex value such as "046d\n" (strtoul stops at the newline); fails on no digits, on
// overflow or when the value is above limit, e.g. "1f" with limit 0xFF gives 31.
bool readHex(const std::string &path, unsigned long limit, unsigned long *value)
{
    std::string text;
    if (!readFile(path, text))
        return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
    if (errno != 0 || end == text.c_str() || parsed > limit)
        return false;
    *value = parsed;
    return true;
}

// The extension units of one video-control interface, in descriptor order.
std::vector<ExtensionUnit> extensionUnits(const std::string &descriptors, unsigned interfaceNumber)
{
    std::vector<ExtensionUnit> units;
    const auto *d = reinterpret_cast<const uint8_t *>(descriptors.data());
    const size_t size = descriptors.size();
    bool inControl = false;
    // Each descriptor starts with bLength then bDescriptorType, so at least two bytes must remain.
    for (size_t pos = 0; pos + 2 <= size;) {
        const uint8_t length = d[pos];
        const uint8_t type = d[pos + 1];
        // A length below 2 would never advance pos, and one that runs past the end would read
        // outside the buffer: the walk stops at either.
        if (length < 2 || pos + length > size)
            break;
        // A new configuration ends any video-control interface of the previous one.
        if (type == kConfigurationDescriptor) {
            inControl = false;
        } else if (type == kInterfaceDescriptor && length >= 9) {
            // Offsets 2, 5 and 6 are bInterfaceNumber, bInterfaceClass and bInterfaceSubClass; any
            // other interface descriptor turns collection off, while an alternate setting of the
            // same interface keeps it on.
            inControl = d[pos + 2] == interfaceNumber && d[pos + 5] == kVideoClass
                && d[pos + 6] == kVideoControlSubclass;
        } else if (inControl && type == kClassInterfaceDescriptor
                   && length >= kExtensionUnitMinLength && d[pos + 2] == kExtensionUnitSubtype) {
            ExtensionUnit unit{};
            unit.id = d[pos + 3];
            std::memcpy(unit.guid.data(), d + pos + 4, unit.guid.size());
            units.push_back(unit);
        }
        pos += length;
    }
    return units;
}

// The default system call; the context is ignored.
int systemIoctl(void *, int fd, unsigned long request, void *argument)
{
    return ::ioctl(fd, request, argument);
}

struct MonikerState
{
    std::string path;
};

// Owned by one CameraFilter; fd is closed only in filterRelease, and context is passed unchanged
// to every ioctlFn call.
struct FilterState
{
    int fd = -1;
    FicCameraIoctl ioctlFn = systemIoctl;
    void *context = nullptr;
    std::vector<ExtensionUnit> units;
    // A control's length is fixed by the unit's firmware: asked once per
    // unit and selector for the life of the handle.
    std::map<std::pair<uint8_t, uint8_t>, uint16_t> controlLengths;
};

// The handle first, so that the handle's address is the object's.
struct CameraMoniker
{
    FicMoniker base;
    // Allocated apart from the handle and deleted with it in monikerRelease.
    MonikerState *state;
};

struct CameraFilter
{
    FicFilter base;
    FilterState *state;
};

// Valid only for a handle built by openCamera, where the FicMoniker is the first member of a
// CameraMoniker.
MonikerState *moniker(FicMoniker *self)
{
    return reinterpret_cast<CameraMoniker *>(self)->state;
}

FilterState *filter(FicFilter *self)
{
    return reinterpret_cast<CameraFilter *>(self)->state;
}

int32_t monikerDevicePath(FicMoniker *self, char *path, size_t capacity)
{
    if (!path || capacity == 0)
        return E_POINTER;
    const std::string &own = moniker(self)->path;
    // Cuts the path to capacity - 1 characters: a 40-character path with capacity 16 yields 15
    // characters and the NUL, and capacity 1 yields an empty string.
    const size_t length = own.size() < capacity - 1 ? own.size() : capacity - 1;
    std::memcpy(path, own.data(), length);
    path[length] = '\0';
    return S_OK;
}

void monikerRelease(FicMoniker *self)
{
    // The state goes first, since it is reached through the wrapper; the handle must not be used
    // after this call.
    delete moniker(self);
    delete reinterpret_cast<CameraMoniker *>(self);
}

const FicMonikerVtbl kMonikerVtbl = {monikerDevicePath, monikerRelease};

// No channel needs taking: it is ready whenever the node is open, so ReleaseKsControl has nothing
// to undo.
int32_t filterQueryKsControl(FicFilter *self)
{
    return filter(self)->fd >= 0 ? S_OK : E_FAIL;
}

void filterReleaseKsControl(FicFilter *)
{
}

int query(FilterState *camera, uint8_t unit, uint8_t selector, uint8_t request, uint16_t size,
          uint8_t *data)
{
    uvc_xu_control_query query{};
    query.unit = unit;
    query.selector = selector;
    query.query = request;
    query.size = size;
    query.data = data;
    // Returns the system call's result: 0 on success, and anything else is treated as failure by
    // every caller.
    return camera->ioctlFn(camera->context, camera->fd, UVCIOC_CTRL_QUERY, &query);
}

// The length of a control, from the driver on first use.
bool lengthOfControl(FilterState *camera, uint8_t unit, uint8_t selector, uint16_t *length)
{
    // A failed query is not cached, so the next request for the same control asks the driver
    // again.
    const auto key = std::make_pair(unit, selector);
    const auto known = camera->controlLengths.find(key);
    if (known != camera->controlLengths.end()) {
        *length = known->second;
        return true;
    }
    uint8_t lengthBytes[2] = {};
    if (query(camera, unit, selector, UVC_GET_LEN, sizeof lengthBytes, lengthBytes) != 0)
        return false;
    *length = uint16_t(lengthBytes[0] | (lengthBytes[1] << 8));
    camera->controlLengths.emplace(key, *length);
    return true;
}

int32_t filterKsProperty(FicFilter *self, const FicKsPropertyNode *request, void *data,
                         uint32_t length, uint32_t *bytesReturned)
{
    FilterState *camera = filter(self);
    if (!request)
        return E_POINTER;
    if (bytesReturned)
        *bytesReturned = 0;
    // Checks run in this order: node, property set, flags and selector, the driver's length, then
    // the buffer, so a length query needs a valid node and set too.
    if (request->node_id >= camera->units.size())
        return ERROR_NOT_FOUND_HRESULT;
    const ExtensionUnit &unit = camera->units[request->node_id];
    // A request reaches only the unit that owns its property set.
    if (guidBytes(request->set) != unit.guid)
        return ERROR_SET_NOT_FOUND_HRESULT;
    // Exactly one of get and set must be present, and UVC selectors are one byte from 1 to 255.
    const bool get = request->flags & FIC_KSPROPERTY_TYPE_GET;
    const bool set = request->flags & FIC_KSPROPERTY_TYPE_SET;
    if (!(request->flags & FIC_KSPROPERTY_TYPE_TOPOLOGY) || get == set || request->id == 0
        || request->id > 0xFF)
        return E_INVALIDARG;
    const auto selector = uint8_t(request->id);

    uint16_t controlLength = 0;
    // The length is needed for sets as well, because the driver moves exactly that many bytes.
    if (!lengthOfControl(camera, unit.id, selector, &controlLength))
        return E_FAIL;
    if (get && (!data || length == 0)) {
        if (bytesReturned)
            *bytesReturned = controlLength;
        return ERROR_MORE_DATA_HRESULT;
    }
    // The driver moves exactly the control's length.
    if (!data)
        return E_POINTER;
    if (length != controlLength)
        return E_INVALIDARG;
    if (query(camera, unit.id, selector, get ? UVC_GET_CUR : UVC_SET_CUR, controlLength,
              static_cast<uint8_t *>(data))
        != 0)
        return E_FAIL;
    // A set reports 0 bytes returned, as cleared above.
    if (bytesReturned && get)
        *bytesReturned = controlLength;
    return S_OK;
}

int32_t filterNodeCount(FicFilter *self, uint32_t *count)
{
    if (!count)
        return E_POINTER;
    *count = uint32_t(filter(self)->units.size());
    return S_OK;
}

// Every node that exists answers the same device-specific type; any node index past the list is
// rejected.
int32_t filterNodeType(FicFilter *self, uint32_t node, FicGuid *type)
{
    if (!type)
        return E_POINTER;
    if (node >= filter(self)->units.size())
        return E_INVALIDARG;
    *type = FIC_KSNODETYPE_DEV_SPECIFIC;
    return S_OK;
}

// Closes the node, then frees the state and the wrapper; the caller must not use the handle
// afterwards.
void filterRelease(FicFilter *self)
{
    FilterState *camera = filter(self);
    if (camera->fd >= 0)
        ::close(camera->fd);
    delete camera;
    delete reinterpret_cast<CameraFilter *>(self);
}

const FicFilterVtbl kFilterVtbl = {filterQueryKsControl, filterReleaseKsControl,
                                     filterKsProperty,     filterNodeCount,
                                     filterNodeType,       filterRelease};

// "/dev/video0" gives "video0"; a path without a slash is returned whole.
std::string baseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path with no slash, or only a leading one, gives "/"; otherwise everything before the last
// slash, so an interface folder yields its USB device's folder.
std::string parentOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

int32_t openCamera(const char *video_node, const char *sysfs_root, FicCameraIoctl ioctl_fn,
                   void *context, FicMoniker **moniker_out, FicFilter **filter_out)
{
    const std::string root = sysfs_root ? sysfs_root : "/sys";
    const std::string link = root + "/class/video4linux/" + baseName(video_node) + "/device";
    // realpath follows the class symlink to the interface's folder under the device tree, whose
    // parent is the USB device.
    char *resolved = ::realpath(link.c_str(), nullptr);
    if (!resolved)
        return E_FAIL;
    const std::string interfaceDir = resolved;
    std::free(resolved);
    const std::string deviceDir = parentOf(interfaceDir);

    unsigned long interfaceNumber = 0;
    unsigned long vendor = 0;
    unsigned long product = 0;
    std::string descriptors;
    if (!readHex(interfaceDir + "/bInterfaceNumber", 0xFF, &interfaceNumber)
        || !readHex(deviceDir + "/idVendor", 0xFFFF, &vendor)
        || !readHex(deviceDir + "/idProduct", 0xFFFF, &product)
        || !readFile(deviceDir + "/descriptors", descriptors))
        return E_FAIL;

    // The prefix needs 32 characters at most, since the limits passed to readHex keep the fields
    // to 4, 4 and 2 hex digits; for vendor 0x46D, product 0x825 and interface 0 it is
    // "\\?\USB#VID_046D&PID_0825&MI_00#", followed by the device folder's name.
    char path[96];
    std::snprintf(path, sizeof path, "\\\\?\\USB#VID_%04lX&PID_%04lX&MI_%02lX#", vendor, product,
                  interfaceNumber);

    std::string devicePath = std::string(path) + baseName(deviceDir);
    // An empty list is not an error: the filter then reports zero nodes and rejects every request
    // with ERROR_NOT_FOUND_HRESULT.
    std::vector<ExtensionUnit> units = extensionUnits(descriptors, unsigned(interfaceNumber));

    const int fd = ::open(video_node, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return E_FAIL;

    // Four nothrow allocations: if any fails, the node is closed and every piece that was made is
    // freed before E_OUTOFMEMORY.
    auto *camera = new (std::nothrow) CameraFilter{{&kFilterVtbl}, new (std::nothrow) FilterState};
    auto *name = new (std::nothrow) CameraMoniker{{&kMonikerVtbl}, new (std::nothrow) MonikerState};
    if (!camera || !camera->state || !name || !name->state) {
        ::close(fd);
        if (camera)
            delete camera->state;
        if (name)
            delete name->state;
        delete camera;
        delete name;
        return E_OUTOFMEMORY;
    }
    // From here the descriptor belongs to the filter state and is closed by filterRelease.
    camera->state->fd = fd;
    camera->state->ioctlFn = ioctl_fn;
    camera->state->context = context;
    camera->state->units = std::move(units);
    name->state->path = std::move(devicePath);

    *moniker_out = &name->base;
    *filter_out = &camera->base;
    return S_OK;
}

} // namespace

extern "C" {

int32_t FicCamera_OpenWithIoctl(const char *video_node, const char *sysfs_root,
                                FicCameraIoctl ioctl_fn, void *context, FicMoniker **moniker_out,
                                FicFilter **filter_out)
{
    if (!video_node || !ioctl_fn || !moniker_out || !filter_out)
        return E_POINTER;
    *moniker_out = nullptr;
    *filter_out = nullptr;
    // std::string and std::vector allocations in openCamera may throw bad_alloc; it becomes a code
    // so that nothing leaves the C interface as an exception.
    try {
        return openCamera(video_node, sysfs_root, ioctl_fn, context, moniker_out, filter_out);
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}

int32_t FicCamera_Open(const char *video_node, const char *sysfs_root, FicMoniker **moniker_out,
                       FicFilter **filter_out)
{
    // Same as FicCamera_OpenWithIoctl, with the real ioctl and no context.
    return FicCamera_OpenWithIoctl(video_node, sysfs_root, systemIoctl, nullptr, moniker_out,
                                   filter_out);
}

} // extern "C"
