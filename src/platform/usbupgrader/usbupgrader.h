/*
 * usbupgrader: checks, identifies, reads and flashes cameras built on the
 * FIC760x chip family through the camera's UVC extension unit.
 *
 * Every function except FIC760x_UpgradeDll_Version_Get returns a 32-bit
 * HRESULT-style code: 0 on success, anything else is a failure
 * (0x80004003 null pointer, 0x80004005 failed request or check,
 * 0x8000FFFF unexpected chip or transfer data, 0x80070006 transfer part
 * without filter or data, 0x8007000E out of memory, 0x80004008 mailbox
 * buffer not allocated, -1 malformed image or descriptor block (also an
 * image whose length from offset 12 is not whole 32-bit words: its checksum
 * would be undefined), -2 image of neither format, -13 / -14 boot-ROM
 * device path without "VID_xxxx" / "PID_xxxx"). Nothing leaves the library
 * as an exception.
 *
 * The camera handles
 * ------------------
 * On Windows the caller passes the camera's DirectShow capture filter and
 * the moniker it was bound from: where the Windows interface takes an
 * IMoniker* and an IBaseFilter*, this one takes a FicMoniker* and a
 * FicFilter*. Both are small interfaces of ours, laid out like COM objects
 * in C (a pointer to a table of functions), named apart from the COM
 * classes of the same role so that a program holding both has one type per
 * name (C linkage keeps the exported symbols as they are):
 *
 *   FicMoniker   stands for IMoniker: answers the camera's device path in
 *                the Windows form "\\?\USB#VID_xxxx&PID_xxxx&MI_nn#...",
 *                which the library reads to identify a chip in boot-ROM
 *                mode;
 *   FicFilter    stands for IBaseFilter: carries extension-unit property
 *                requests to a node of the camera's topology and lists that
 *                topology.
 *
 * usbupgrader_camera.h makes both for a V4L2 camera, where the requests go
 * through UVCIOC_CTRL_QUERY on the capture node. The library never keeps or
 * releases the handles; their owner calls lpVtbl->Release when done.
 *
 * Strings of the USB descriptor block are UTF-16 on the chip and wchar_t
 * (UTF-32 on this platform) at this interface; capacities and the 30-unit
 * limit of a stored string count UTF-16 code units.
 */
#ifndef USBUPGRADER_H
#define USBUPGRADER_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(USBUPGRADER_BUILD)
#define FIC_API __attribute__((visibility("default")))
#else
#define FIC_API
#endif

/* A GUID with Windows' field layout. */
typedef struct FicGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} FicGuid;

/* One extension-unit property request on a topology node (32 bytes). */
typedef struct FicKsPropertyNode {
    FicGuid set;       /* property set: the extension unit's GUID */
    uint32_t id;       /* selector */
    uint32_t flags;    /* get or set, with the topology flag */
    uint32_t node_id;  /* topology node */
    uint32_t reserved; /* 0 */
} FicKsPropertyNode;

typedef struct FicMoniker FicMoniker;
typedef struct FicFilter FicFilter;

typedef struct FicMonikerVtbl {
    /* Copies the device path, NUL-terminated and cut to capacity - 1
     * characters, into path. Returns 0 or the failing code. */
    int32_t (*GetDevicePath)(FicMoniker *self, char *path, size_t capacity);
    void (*Release)(FicMoniker *self);
} FicMonikerVtbl;

struct FicMoniker {
    const FicMonikerVtbl *lpVtbl;
};

typedef struct FicFilterVtbl {
    /* Takes the property-request channel; a failing code (negative) is
     * handed back unchanged by the library. Paired with ReleaseKsControl. */
    int32_t (*QueryKsControl)(FicFilter *self);
    void (*ReleaseKsControl)(FicFilter *self);
    /* One property request. A get with no buffer and length 0 asks for the
     * control's length: it answers 0x800700EA with the length in
     * *bytes_returned. Negative results are failures. */
    int32_t (*KsProperty)(FicFilter *self, const FicKsPropertyNode *request, void *data,
                          uint32_t length, uint32_t *bytes_returned);
    /* The node topology. */
    int32_t (*GetNodeCount)(FicFilter *self, uint32_t *count);
    int32_t (*GetNodeType)(FicFilter *self, uint32_t node, FicGuid *type);
    void (*Release)(FicFilter *self);
} FicFilterVtbl;

struct FicFilter {
    const FicFilterVtbl *lpVtbl;
};

/*
 * The step an upgrade has reached (0..8, 100 + part while writing,
 * 300 + part while verifying, 500, 501 when done); after a failure it keeps
 * the failing step. Written by the upgrading thread: other threads read it
 * with a relaxed atomic load (std::atomic_ref in C++, __atomic_load_n in C).
 * The progress float given to FIC760x_Upgrade is written the same way.
 */
extern FIC_API int32_t enUpgradeStep;

/* Chip identification and versions. */
FIC_API int32_t FIC760x_UpgradeDll_Version_Get(void);
FIC_API int32_t FIC760x_Device_Check(FicMoniker *moniker, FicFilter *filter, int *node);
FIC_API int32_t FIC760x_Device_Version_Get(FicFilter *filter, int node, unsigned int *version);
FIC_API int32_t FIC760x_Device_PlatformStr_Get(FicFilter *filter, int node, char *platform);
FIC_API int32_t Fic_Memory_Release(void **block);

/* Firmware images and the upgrade. RAM loaders for chips in boot-ROM mode
 * are read from "fic760x_loader_<chip>.bin" (chip 176, 760, 762 or c76)
 * beside the library. */
FIC_API int32_t FIC760x_Upgrade(FicMoniker *moniker, FicFilter *filter, int node, const void *image,
                                int image_size, unsigned char verify, float *progress);
FIC_API int32_t FIC760x_FW_Version_Get(const void *image, int image_size, unsigned int *version);
FIC_API int32_t Fic_Firmware_CheckSet(void *image, int image_size);

/* Flash, customer memory and the USB descriptor block. */
FIC_API int32_t FIC_FlashCtrl_Read(FicFilter *filter, int node, void *destination,
                                   unsigned int address, int length);
FIC_API int32_t Fic760x_CustomerMemory_Get(FicFilter *filter, int node, void *destination,
                                           unsigned int address);
FIC_API int32_t Fic_UsbDescFlash_Get(FicFilter *filter, int node, void **block, int *block_size,
                                     unsigned int *address, unsigned int index);
FIC_API int32_t Fic_UsbDescFlash_Save(FicFilter *filter, int node, unsigned int address,
                                      void *block, int length);
FIC_API int32_t Fic_UsbDescFlash_CheckSet(void *block);
FIC_API int32_t Fic_Firmware_ToFlashUsbDesc(void *image, int image_size, void **block,
                                            unsigned int index);

FIC_API int32_t Fic_UsbDescFlash_GetVid(void *block, unsigned short *vid);
FIC_API int32_t Fic_UsbDescFlash_GetPid(void *block, unsigned short *pid);
FIC_API int32_t Fic_UsbDescFlash_SetVid(void *block, unsigned short vid);
FIC_API int32_t Fic_UsbDescFlash_SetPid(void *block, unsigned short pid);

FIC_API int32_t Fic_UsbDescFlash_GetMfgStr(void *block, wchar_t *text, int capacity);
FIC_API int32_t Fic_UsbDescFlash_GetProductStr(void *block, wchar_t *text, int capacity);
FIC_API int32_t Fic_UsbDescFlash_GetUsbSnStr(void *block, wchar_t *text, int capacity);
FIC_API int32_t Fic_UsbDescFlash_GetUsbVideoIadStr(void *block, wchar_t *text, int capacity);
FIC_API int32_t Fic_UsbDescFlash_GetUsbAudioIadStr(void *block, wchar_t *text, int capacity);
FIC_API int32_t Fic_UsbDescFlash_SetMfgStr(void *block, const wchar_t *text);
FIC_API int32_t Fic_UsbDescFlash_SetProductStr(void *block, const wchar_t *text);
FIC_API int32_t Fic_UsbDescFlash_SetUsbSnStr(void *block, const wchar_t *text);
FIC_API int32_t Fic_UsbDescFlash_SetUsbVideoIadStr(void *block, const wchar_t *text);
FIC_API int32_t Fic_UsbDescFlash_SetUsbAudioIadStr(void *block, const wchar_t *text);

#ifdef __cplusplus
}
#endif

#endif
