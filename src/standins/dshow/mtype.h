#pragma once

// AM_MEDIA_TYPE with value semantics, and the functions that create, copy
// and free media types handed across interfaces (their format blocks come
// from the task allocator).

#include "dshow/strmif.h"

class CMediaType : public AM_MEDIA_TYPE
{
public:
    // An empty type: no major type, subtype or format; fixed-size samples
    // of one byte.
    CMediaType();
    CMediaType(const AM_MEDIA_TYPE &type);
    CMediaType(const CMediaType &type);
    ~CMediaType();
    CMediaType &operator=(const AM_MEDIA_TYPE &type);
    CMediaType &operator=(const CMediaType &type);

    // Types, format types and format blocks equal.
    bool operator==(const CMediaType &other) const;
    bool operator!=(const CMediaType &other) const { return !(*this == other); }

    // Copies `type` with its format block; E_OUTOFMEMORY leaves this type
    // empty.
    HRESULT Set(const AM_MEDIA_TYPE &type);

    const GUID *Type() const { return &majortype; }
    const GUID *Subtype() const { return &subtype; }
    const GUID *FormatType() const { return &formattype; }
    void SetType(const GUID *type) { majortype = *type; }
    void SetSubtype(const GUID *type) { subtype = *type; }
    void SetFormatType(const GUID *type) { formattype = *type; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
    // A size marks the samples as fixed-size; 0 as variable-size.
    void SetSampleSize(ULONG size);

    BYTE *Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // A format block of `length` bytes (the current one when it has that
    // length, otherwise a new uninitialised one); null when out of memory.
    BYTE *AllocFormatBuffer(ULONG length);
    bool SetFormat(const BYTE *format, ULONG length);
    void ResetFormatBuffer();

    // A type that leaves the major type or the format type open.
    bool IsPartiallySpecified() const;
    // Whether this type agrees with every part that `partial` specifies.
    bool MatchesPartial(const CMediaType *partial) const;

    void InitMediaType();
};

// A copy of `src` from the task allocator, freed with DeleteMediaType; null
// when out of memory.
AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE *src);
void DeleteMediaType(AM_MEDIA_TYPE *pmt);
// Copies `src` with its format block into `dst`, which holds no block.
HRESULT CopyMediaType(AM_MEDIA_TYPE *dst, const AM_MEDIA_TYPE *src);
// Frees the format block and the interface a type holds.
void FreeMediaType(AM_MEDIA_TYPE &type);
