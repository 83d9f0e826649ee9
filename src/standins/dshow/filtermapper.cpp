/*
 * Registers and removes filters as registry keys below HKEY_LOCAL_MACHINE, one key per category
 * and instance, through a COM object that answers IFilterMapper2 and whatever its CUnknown base
 * answers. RegisterFilter packs the REGFILTER2 with serialise and the put helpers before it
 * touches the registry. It then derives the key with FilterInstanceKey and writes the name, the
 * class and the packed bytes. UnregisterFilter derives the same key and deletes its tree.
 */
#include "dshow/filtermapper.h"

#include "dshow/combase.h"
#include "dshow/uuids.h"
#include "dshow/winreg.h"
#include "dshow/wstring.h"

#include <string>

namespace {

// The buffer is exactly 39 units, so StringFromGUID2 never refuses it and always writes 38
// characters and a null.
std::u16string guidText(REFGUID guid)
{
    WCHAR text[kGuidStringLength];
    StringFromGUID2(guid, text, kGuidStringLength);
    return text;
}

// Writes the least significant byte first on any host: 0x11223344 appends 44 33 22 11.
void putDword(std::string &out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Writes field by field, so the bytes do not depend on how the host lays out GUID; a null pointer
// writes GUID_NULL.
void putGuid(std::string &out, const GUID *guid)
{
    const GUID value = guid ? *guid : GUID_NULL;
    putDword(out, value.Data1);
    for (int i = 0; i < 2; ++i)
        out.push_back(static_cast<char>((value.Data2 >> (8 * i)) & 0xFF));
    for (int i = 0; i < 2; ++i)
        out.push_back(static_cast<char>((value.Data3 >> (8 * i)) & 0xFF));
    for (std::uint8_t byte : value.Data4)
        out.push_back(static_cast<char>(byte));
}

// No terminator is written: u"In" gives 02 00 00 00 49 00 6E 00.
void putText(std::string &out, LPCWSTR text)
{
    const std::u16string_view view = tavro::dshow::WideView(text);
    putDword(out, static_cast<DWORD>(view.size()));
    for (char16_t unit : view) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
}

// The FilterData value; false for data this mapper does not take.
bool serialise(const REGFILTER2 &data, std::string *out)
{
    // A refusal here leaves `out` untouched; a pin refused below leaves it partly written, and
    // RegisterFilter discards it.
    if (data.dwVersion != 1 || (data.cPins != 0 && !data.rgPins))
        return false;
    out->clear();
    putDword(*out, data.dwVersion);
    putDword(*out, data.dwMerit);
    putDword(*out, data.cPins);
    for (ULONG i = 0; i < data.cPins; ++i) {
        const REGFILTERPINS &pin = data.rgPins[i];
        if (pin.nMediaTypes != 0 && !pin.lpMediaType)
            return false;
        // An output pin that allows many instances gives 2 | 8 = 10.
        const DWORD flags = (pin.bRendered ? 1u : 0u) | (pin.bOutput ? 2u : 0u) | (pin.bZero ? 4u : 0u)
            | (pin.bMany ? 8u : 0u);
        putDword(*out, flags);
        putGuid(*out, pin.clsConnectsToFilter);
        putText(*out, pin.strName);
        putText(*out, pin.strConnectsToPin);
        putDword(*out, pin.nMediaTypes);
        for (UINT t = 0; t < pin.nMediaTypes; ++t) {
            putGuid(*out, pin.lpMediaType[t].clsMajorType);
            putGuid(*out, pin.lpMediaType[t].clsMinorType);
        }
    }
    return true;
}

LSTATUS setValue(HKEY key, const char16_t *name, DWORD type, const void *data, std::size_t size)
{
    return RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), static_cast<DWORD>(size));
}

LSTATUS setText(HKEY key, const char16_t *name, const std::u16string &text)
{
    // The size counts the null: u"abc" is 8 bytes.
    return setValue(key, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

class FilterMapper final : public CUnknown, public IFilterMapper2
{
public:
    FilterMapper()
        : CUnknown(u"Filter mapper", nullptr)
    {
    }

    DECLARE_IUNKNOWN

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IFilterMapper2)
            return GetInterface(static_cast<IFilterMapper2 *>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID, DWORD, LPCWSTR) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID *pclsidCategory, LPCOLESTR szInstance,
                                               REFCLSID Filter) override
    {
        // Without an instance name the filter's class text is used, as in RegisterFilter, so both
        // calls reach the same key.
        const std::u16string instance = szInstance ? std::u16string(szInstance) : guidText(Filter);
        if (!validInstance(instance))
            return E_INVALIDARG;
        const std::u16string key = tavro::dshow::FilterInstanceKey(category(pclsidCategory), instance);
        const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
        return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
    }

    HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker **ppMoniker,
                                             const CLSID *pclsidCategory, LPCOLESTR szInstance,
                                             const REGFILTER2 *prf2) override
    {
        // No moniker is ever made; the pointer stays null on every return.
        if (ppMoniker)
            *ppMoniker = nullptr;
        if (!Name || !prf2)
            return E_POINTER;
        std::string filterData;
        // Packing comes first, so refused data leaves the registry as it was.
        if (!serialise(*prf2, &filterData))
            return E_INVALIDARG;
        const std::u16string instance = szInstance ? std::u16string(szInstance) : guidText(clsidFilter);
        if (!validInstance(instance))
            return E_INVALIDARG;
        const std::u16string path = tavro::dshow::FilterInstanceKey(category(pclsidCategory), instance);

        HKEY key = nullptr;
        DWORD disposition = 0;
        // Opens the key if it already exists; disposition records whether it was created, and that
        // decides the cleanup below.
        LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_WRITE, nullptr, &key, &disposition);
        if (status != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(status);
        // Each write runs only if the previous one succeeded; the key is closed on every path.
        status = setText(key, u"FriendlyName", std::u16string(Name));
        if (status == ERROR_SUCCESS)
            status = setText(key, u"CLSID", guidText(clsidFilter));
        if (status == ERROR_SUCCESS)
            status = setValue(key, u"FilterData", REG_BINARY, filterData.data(), filterData.size());
        RegCloseKey(key);
        // Only a key this call created is deleted; an older entry keeps any values overwritten
        // before the failure.
        if (status != ERROR_SUCCESS) {
            // A half-written entry is not left behind.
            if (disposition == REG_CREATED_NEW_KEY)
                RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
            return HRESULT_FROM_WIN32(status);
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker **ppEnum, DWORD, BOOL, DWORD, BOOL, DWORD,
                                                  const GUID *, const REGPINMEDIUM *, const CLSID *, BOOL, BOOL,
                                                  DWORD, const GUID *, const REGPINMEDIUM *, const CLSID *) override
    {
        if (ppEnum)
            *ppEnum = nullptr;
        return E_NOTIMPL;
    }

private:
    // A null category means the legacy filter category, for both registration and removal.
    static const CLSID &category(const CLSID *given)
    {
        return given ? *given : CLSID_LegacyAmFilterCategory;
    }

    // An instance name is one key name.
    static bool validInstance(const std::u16string &instance)
    {
        // An empty name would end the path at the Instance key, so UnregisterFilter would delete
        // every instance. A backslash would add key levels, as a\b does. Names longer than 255
        // units are refused.
        return !instance.empty() && instance.size() <= 255 && instance.find(u'\\') == std::u16string::npos;
    }
};

} // namespace

namespace tavro::dshow {

// The temporary reference keeps the object alive through the query. The count goes to 1, a
// successful query takes the caller's reference, and the release leaves only that one; a failed
// query brings the count back to zero.
HRESULT CreateFilterMapper(IUnknown *outer, REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto *mapper = new FilterMapper;
    mapper->NonDelegatingAddRef();
    const HRESULT hr = mapper->NonDelegatingQueryInterface(riid, object);
    mapper->NonDelegatingRelease();
    return hr;
}

std::u16string FilterInstanceKey(REFCLSID category, const std::u16string &instance)
{
    // Category text {C} and instance n give SOFTWARE\Classes\CLSID\{C}\Instance\n.
    return u"SOFTWARE\\Classes\\CLSID\\" + guidText(category) + u"\\Instance\\" + instance;
}

} // namespace tavro::dshow
