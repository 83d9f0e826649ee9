/*
 * Wire values of the FIC760x extension unit, shared by the library, the
 * camera layer that carries its requests, and the simulated chip of the
 * tests. The one-byte codes are fixed by the chip's firmware; a build for
 * real cameras must carry the firmware's own values here.
 */
#ifndef FIC_PROTOCOL_H
#define FIC_PROTOCOL_H

#include <stdint.h>

#include "usbupgrader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Property set of the extension unit: {46394292-0CD0-4AE3-8783-3133F9EAAA3B}. */
static const FicGuid FIC_XU_PROPERTY_SET = {
    0x46394292u, 0x0CD0u, 0x4AE3u, {0x87, 0x83, 0x31, 0x33, 0xF9, 0xEA, 0xAA, 0x3B}};

/* Node type of a vendor extension unit: {941C7AC0-C559-11D0-8A2B-00A0C9255AC1}. */
static const FicGuid FIC_KSNODETYPE_DEV_SPECIFIC = {
    0x941C7AC0u, 0xC559u, 0x11D0u, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};

/* Request flags: get or set, combined with the topology flag. */
#define FIC_KSPROPERTY_TYPE_GET 0x00000001u
#define FIC_KSPROPERTY_TYPE_SET 0x00000002u
#define FIC_KSPROPERTY_TYPE_TOPOLOGY 0x10000000u

/* Selectors. */
#define FIC_SEL_COMMAND 1u   /* 1 byte: opening and restart codes */
#define FIC_SEL_HANDSHAKE 2u /* 1 byte */
#define FIC_SEL_REGISTER 3u  /* 2 bytes: index written, value read */
#define FIC_SEL_XFER_START 4u
#define FIC_SEL_XFER_COMMAND 5u /* 10-byte command record */
#define FIC_SEL_XFER_DATA 6u    /* one data block */
#define FIC_SEL_XFER_END 8u
#define FIC_SEL_MAILBOX 9u

#define FIC_XFER_COMMAND_SIZE 10u

/* One-byte codes of the device protocol. */
#define FIC_CODE_OPEN 0xA5u
#define FIC_CODE_RESTART 0xE1u
#define FIC_CODE_XFER_START 0xF0u
#define FIC_CODE_XFER_END 0x0Fu
#define FIC_HANDSHAKE_FIRST 0x5Au
#define FIC_HANDSHAKE_CLOSE 0xC3u
#define FIC_ANSWER_ALREADY_OPEN 0x3Cu
#define FIC_ANSWER_EXPECTED 0x96u

/* Registers behind the register window. */
#define FIC_REG_MODE 0u
#define FIC_REG_CHIP_ID 1u
#define FIC_MODE_BOOT_ROM 1u
#define FIC_MODE_MAILBOX 0x100u

/* Mailbox request codes. */
#define FIC_MAILBOX_FW_VERSION 0x07FEu
#define FIC_MAILBOX_PLATFORM 0x0BFEu
#define FIC_MAILBOX_CHIP_ID 0x0CFEu

/* Transfer commands (the part kind, with bit 0x80 to read back). */
#define FIC_PART_RAM_LOADER 1u
#define FIC_PART_FLASH 2u
#define FIC_XFER_READ_BACK 0x80u

#ifdef __cplusplus
}
#endif

#endif
