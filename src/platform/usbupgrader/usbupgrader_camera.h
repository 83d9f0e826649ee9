/*
 * The camera handles usbupgrader talks through, for a V4L2 camera.
 *
 * FicCamera_Open makes the FicMoniker and FicFilter of usbupgrader.h for a
 * UVC capture node such as "/dev/video0":
 *   - the moniker's device path is "\\?\USB#VID_vvvv&PID_pppp&MI_nn#<bus id>",
 *     built from the USB device's idVendor and idProduct in sysfs;
 *   - the filter's topology nodes are the vendor extension units of the
 *     camera's video-control interface, as its USB descriptors list them;
 *     every property request becomes a UVCIOC_CTRL_QUERY on the node and goes
 *     only to a unit whose GUID is the request's property set.
 * The sysfs folders are found below sysfs_root ("/sys" when NULL), at
 * class/video4linux/<node name>/device (the interface) and its parent (the
 * USB device). The caller releases both handles through lpVtbl->Release.
 */
#ifndef USBUPGRADER_CAMERA_H
#define USBUPGRADER_CAMERA_H

#include "usbupgrader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The system call the filter issues; replaceable so the layer can run
 * against a simulated device. */
typedef int (*FicCameraIoctl)(void *context, int fd, unsigned long request, void *argument);

int32_t FicCamera_Open(const char *video_node, const char *sysfs_root, FicMoniker **moniker,
                       FicFilter **filter);
int32_t FicCamera_OpenWithIoctl(const char *video_node, const char *sysfs_root,
                                FicCameraIoctl ioctl_fn, void *context, FicMoniker **moniker,
                                FicFilter **filter);

#ifdef __cplusplus
}
#endif

#endif
