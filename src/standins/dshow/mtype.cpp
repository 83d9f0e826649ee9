/*
 * Gives AM_MEDIA_TYPE value semantics. CMediaType copies through Set, which frees the held format
 * block and interface and then calls CopyMediaType; its destructor calls FreeMediaType. The free
 * functions keep the same ownership for plain structures: a copy gets its own task-allocator block
 * and a reference on pUnk, and FreeMediaType releases both.
 */
#include "dshow/mtype.h"

#include "dshow/combaseapi.h"

#include <cstring>

// The AM_MEDIA_TYPE() base is zeroed before InitMediaType runs; otherwise its FreeMediaType would
// free whatever pointers the memory held.
CMediaType::CMediaType()
    : AM_MEDIA_TYPE()
{
    InitMediaType();
}

CMediaType::CMediaType(const AM_MEDIA_TYPE &type)
    : AM_MEDIA_TYPE()
{
    InitMediaType();
    Set(type);
}

CMediaType::CMediaType(const CMediaType &type)
    : AM_MEDIA_TYPE()
{
    InitMediaType();
    Set(type);
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

CMediaType &CMediaType::operator=(const AM_MEDIA_TYPE &type)
{
    Set(type);
    return *this;
}

CMediaType &CMediaType::operator=(const CMediaType &type)
{
    Set(type);
    return *this;
}

bool CMediaType::operator==(const CMediaType &other) const
{
    // Sample size, the fixed-size and compression flags and pUnk are not compared. Format blocks
    // are compared only when both lengths match and are nonzero.
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype
        && cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE &type)
{
    // Without this check the type would free its own block before copying from it.
    if (&type == this)
        return S_OK;
    FreeMediaType(*this);
    const HRESULT hr = CopyMediaType(this, &type);
    if (FAILED(hr))
        InitMediaType();
    return hr;
}

void CMediaType::SetSampleSize(ULONG size)
{
    lSampleSize = size;
    bFixedSizeSamples = size != 0 ? TRUE : FALSE;
}

BYTE *CMediaType::AllocFormatBuffer(ULONG length)
{
    if (length == 0)
        return nullptr;
    // The new block is allocated before the old one is freed, so a failed allocation leaves the
    // existing format intact.
    if (pbFormat && cbFormat == length)
        return pbFormat;
    auto *block = static_cast<BYTE *>(CoTaskMemAlloc(length));
    if (!block)
        return nullptr;
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

bool CMediaType::SetFormat(const BYTE *format, ULONG length)
{
    if (length == 0) {
        ResetFormatBuffer();
        return true;
    }
    if (!format || !AllocFormatBuffer(length))
        return false;
    std::memcpy(pbFormat, format, length);
    return true;
}

void CMediaType::ResetFormatBuffer()
{
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

bool CMediaType::IsPartiallySpecified() const
{
    return majortype == GUID_NULL || formattype == GUID_NULL;
}

bool CMediaType::MatchesPartial(const CMediaType *partial) const
{
    // GUID_NULL in `partial` matches anything; the format block is compared only when `partial`
    // names a format type.
    if (partial->majortype != GUID_NULL && majortype != partial->majortype)
        return false;
    if (partial->subtype != GUID_NULL && subtype != partial->subtype)
        return false;
    if (partial->formattype != GUID_NULL) {
        if (formattype != partial->formattype || cbFormat != partial->cbFormat)
            return false;
        if (cbFormat != 0 && std::memcmp(pbFormat, partial->pbFormat, cbFormat) != 0)
            return false;
    }
    return true;
}

void CMediaType::InitMediaType()
{
    FreeMediaType(*this);
    // Zeroes only the AM_MEDIA_TYPE part, after its block and interface were freed.
    std::memset(static_cast<AM_MEDIA_TYPE *>(this), 0, sizeof(AM_MEDIA_TYPE));
    lSampleSize = 1;
    bFixedSizeSamples = TRUE;
}

AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE *src)
{
    if (!src)
        return nullptr;
    auto *type = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type)
        return nullptr;
    if (FAILED(CopyMediaType(type, src))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

void DeleteMediaType(AM_MEDIA_TYPE *pmt)
{
    if (!pmt)
        return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE *dst, const AM_MEDIA_TYPE *src)
{
    if (!dst || !src)
        return E_POINTER;
    *dst = *src;
    if (src->cbFormat != 0 && src->pbFormat) {
        dst->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(src->cbFormat));
        if (!dst->pbFormat) {
            dst->cbFormat = 0;
            dst->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
    } else {
        dst->pbFormat = nullptr;
        dst->cbFormat = 0;
    }
    if (dst->pUnk)
        dst->pUnk->AddRef();
    return S_OK;
}

void FreeMediaType(AM_MEDIA_TYPE &type)
{
    // Both fields are nulled after freeing, so a second call does nothing.
    if (type.cbFormat != 0 || type.pbFormat) {
        CoTaskMemFree(type.pbFormat);
        type.cbFormat = 0;
        type.pbFormat = nullptr;
    }
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}
