#include "AddInModule.h"
#include "AddInIds.h"
#include "Connect.h"
#include "OrvCom.h"
#include "OrvHandle.h"
#include "resource.h"
#include <string>
#include <vector>

namespace {

HINSTANCE g_instance = nullptr;

const wchar_t kProgId[] = L"OrvAddIn.Connect";
const wchar_t kProgIdVersion[] = L"OrvAddIn.Connect.1";
const wchar_t kClassName[] = L"Connect Class";
const wchar_t* const kRegisterHosts[] = {L"Excel", L"Access", L"Word", L"Outlook"};
const wchar_t* const kUnregisterHosts[] = {L"Word", L"Outlook", L"Excel", L"Access"};

std::wstring GuidText(const GUID& g) {
    wchar_t text[40] = {0};
    StringFromGUID2(g, text, 40);
    return text;
}

std::wstring ModulePath() {
    wchar_t path[MAX_PATH] = {0};
    DWORD n = GetModuleFileNameW(g_instance, path, MAX_PATH);
    return std::wstring(path, n < MAX_PATH ? n : 0);
}

LONG SetText(HKEY root, const std::wstring& sub, const wchar_t* name, const std::wstring& text) {
    orv::UniqueRegKey key;
    LONG r =
        RegCreateKeyExW(root, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.put(), nullptr);
    if (r != ERROR_SUCCESS) return r;
    return RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          (DWORD)((text.size() + 1) * sizeof(wchar_t)));
}

HRESULT Result(LONG r) { return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r); }

// The class, its two ProgIDs and the type library, as the registry script
// of an ATL server would write them.
HRESULT RegisterClassKeys() {
    const std::wstring clsid = GuidText(addin::kClsidConnect);
    const std::wstring classKey = L"CLSID\\" + clsid;
    // The class key is replaced whole.
    LONG gone = DeleteRegKeyTree(HKEY_CLASSES_ROOT, classKey.c_str());
    if (gone != ERROR_SUCCESS && gone != ERROR_FILE_NOT_FOUND) return Result(gone);
    const struct {
        std::wstring key;
        const wchar_t* name;
        std::wstring text;
    } values[] = {
        {kProgIdVersion, nullptr, kClassName},
        {std::wstring(kProgIdVersion) + L"\\CLSID", nullptr, clsid},
        {kProgId, nullptr, kClassName},
        {std::wstring(kProgId) + L"\\CLSID", nullptr, clsid},
        {std::wstring(kProgId) + L"\\CurVer", nullptr, kProgIdVersion},
        {classKey, nullptr, kClassName},
        {classKey + L"\\ProgID", nullptr, kProgIdVersion},
        {classKey + L"\\VersionIndependentProgID", nullptr, kProgId},
        {classKey + L"\\Programmable", nullptr, L""},
        {classKey + L"\\InprocServer32", nullptr, ModulePath()},
        {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {classKey + L"\\TypeLib", nullptr, GuidText(addin::kLibidOrvAddIn)},
    };
    for (const auto& v : values) {
        LONG r = SetText(HKEY_CLASSES_ROOT, v.key, v.name, v.text);
        if (r != ERROR_SUCCESS) return Result(r);
    }
    orv::ComPtr<ITypeLib> lib;
    HRESULT hr = LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, lib.GetAddressOf());
    if (FAILED(hr)) return hr;
    std::wstring path = ModulePath();
    return RegisterTypeLib(lib.Get(), &path[0], nullptr);
}

// The type library's registration for this platform: the key of its path.
bool TypeLibRegistered() {
    const std::wstring key = L"TypeLib\\" + GuidText(addin::kLibidOrvAddIn) + L"\\1.0\\0\\" +
                             (sizeof(void*) == 8 ? L"win64" : L"win32");
    orv::UniqueRegKey k;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS;
}

// Whether a key and every key below it can be opened for deletion; a key
// that is not there counts as gone.
LONG CheckTreeDeletable(HKEY parent, const wchar_t* sub) {
    orv::UniqueRegKey key;
    LONG r = RegOpenKeyExW(parent, sub, 0, KEY_ALL_ACCESS, key.put());
    if (r == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (r != ERROR_SUCCESS) return r;
    for (DWORD i = 0;; ++i) {
        wchar_t name[257];
        DWORD size = 257;
        r = RegEnumKeyExW(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (r != ERROR_SUCCESS) return r;
        r = CheckTreeDeletable(key.get(), name);
        if (r != ERROR_SUCCESS) return r;
    }
}

// Whether the type library's registration can be removed: the system takes
// the platform key away only when it holds no keys of its own.
HRESULT CheckTypeLibRemovable() {
    if (!TypeLibRegistered()) return S_OK;
    const std::wstring version = L"TypeLib\\" + GuidText(addin::kLibidOrvAddIn) + L"\\1.0";
    orv::UniqueRegKey versionKey, platformKey;
    LONG r = RegOpenKeyExW(HKEY_CLASSES_ROOT, version.c_str(), 0, KEY_READ | KEY_WRITE, versionKey.put());
    if (r == ERROR_SUCCESS)
        r = RegOpenKeyExW(versionKey.get(), sizeof(void*) == 8 ? L"0\\win64" : L"0\\win32", 0, KEY_READ | DELETE,
                          platformKey.put());
    if (r != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
    DWORD subkeys = 0;
    r = RegQueryInfoKeyW(platformKey.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr);
    if (r != ERROR_SUCCESS || subkeys != 0) return TYPE_E_REGISTRYACCESS;
    return S_OK;
}

// The class's keys under HKEY_CLASSES_ROOT: its two ProgIDs and the class.
std::vector<std::wstring> ClassKeys() {
    return {kProgIdVersion, kProgId, L"CLSID\\" + GuidText(addin::kClsidConnect)};
}

// Whether the class, its ProgIDs and the type library can all be removed.
HRESULT CheckClassKeysRemovable() {
    for (const std::wstring& key : ClassKeys()) {
        LONG r = CheckTreeDeletable(HKEY_CLASSES_ROOT, key.c_str());
        if (r != ERROR_SUCCESS) return Result(r);
    }
    return CheckTypeLibRemovable();
}

// Removes the class, its ProgIDs and the type library, or nothing: what
// could keep any of them is checked before the first key goes, and the type
// library (the one the system removes) goes first.
HRESULT UnregisterClassKeys() {
    HRESULT hr = CheckClassKeysRemovable();
    if (FAILED(hr)) return hr;
    if (TypeLibRegistered()) {
        hr = UnRegisterTypeLib(addin::kLibidOrvAddIn, 1, 0, LOCALE_NEUTRAL, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
        // The system may fail on keys it could not reach, or report success
        // and leave keys it could not delete: what counts is whether the
        // library is still registered. Then it is registered whole again.
        if (TypeLibRegistered()) {
            orv::ComPtr<ITypeLib> lib;
            std::wstring path = ModulePath();
            if (SUCCEEDED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.GetAddressOf())))
                (void)RegisterTypeLib(lib.Get(), &path[0], nullptr);  // its own failure changes nothing here
            return FAILED(hr) ? hr : TYPE_E_REGISTRYACCESS;
        }
    }
    for (const std::wstring& key : ClassKeys()) {
        LONG r = DeleteRegKeyTree(HKEY_CLASSES_ROOT, key.c_str());
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return Result(r);
    }
    return S_OK;
}

// Registration runs in the system's locale, whatever the calling thread had.
template <class F>
HRESULT InSystemLocale(F f) {
    LCID old = GetThreadLocale();
    SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
    HRESULT hr = f();
    SetThreadLocale(old);
    return hr;
}

BSTR LoadBstr(UINT id) {
    const wchar_t* text = nullptr;
    int n = LoadStringW(g_instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    return SysAllocStringLen(n > 0 ? text : L"", n > 0 ? (UINT)n : 0);
}

class ClassFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The one class object lives with the module.
    STDMETHODIMP_(ULONG) AddRef() override {
        ModuleLock();
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override {
        ModuleUnlock();
        return 1;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        CConnect* object = new (std::nothrow) CConnect();
        if (!object) return E_OUTOFMEMORY;
        object->AddRef();
        HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            ModuleLock();
        else
            ModuleUnlock();
        return S_OK;
    }
};

ClassFactory g_factory;

}  // namespace

HINSTANCE ModuleInstance() { return g_instance; }

LONG DeleteRegKeyTree(HKEY parent, const wchar_t* sub) {
    orv::UniqueRegKey key;
    LONG r = RegOpenKeyExW(parent, sub, 0, KEY_ALL_ACCESS, key.put());
    if (r != ERROR_SUCCESS) return r;
    for (;;) {
        wchar_t name[257];
        DWORD size = 257;
        if (RegEnumKeyExW(key.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        r = DeleteRegKeyTree(key.get(), name);
        if (r != ERROR_SUCCESS) return r;
    }
    key.reset();
    return RegDeleteKeyW(parent, sub);
}

namespace {
std::wstring AddinKeyPath(const wchar_t* host, const wchar_t* progId) {
    return std::wstring(L"Software\\Microsoft\\Office\\") + host + L"\\Addins\\" + progId;
}
}  // namespace

HRESULT WriteAddinKey(const wchar_t* host, const wchar_t* progId, BSTR friendlyName, BSTR description,
                      DWORD loadBehavior) {
    const std::wstring path = AddinKeyPath(host, progId);
    HRESULT hr = S_OK;
    orv::UniqueRegKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS) {
        hr = E_ACCESSDENIED;
    } else {
        const DWORD safe = 0;
        // A value that cannot be written leaves the host without a working entry: say so.
        LONG r = RegSetValueExW(key.get(), L"LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&loadBehavior),
                                sizeof loadBehavior);
        if (r == ERROR_SUCCESS)
            r = RegSetValueExW(key.get(), L"CommandLineSafe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&safe),
                               sizeof safe);
        if (r == ERROR_SUCCESS && friendlyName) {
            const wchar_t* texts[2][2] = {{L"FriendlyName", friendlyName}, {L"Description", description}};
            for (auto& t : texts) {
                const wchar_t* text = t[1] ? t[1] : L"";
                r = RegSetValueExW(key.get(), t[0], 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                   (DWORD)((wcslen(text) + 1) * sizeof(wchar_t)));
                if (r != ERROR_SUCCESS) break;
            }
        }
        if (r != ERROR_SUCCESS) hr = HRESULT_FROM_WIN32(r);
    }
    SysFreeString(friendlyName);
    SysFreeString(description);
    return hr;
}

LONG DeleteAddinKey(const wchar_t* host, const wchar_t* progId) {
    const LONG r = DeleteRegKeyTree(HKEY_LOCAL_MACHINE, AddinKeyPath(host, progId).c_str());
    return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return ModuleLocked() ? S_FALSE : S_OK; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != addin::kClsidConnect) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

STDAPI DllRegisterServer() {
    HRESULT hr = InSystemLocale(RegisterClassKeys);
    if (FAILED(hr)) return hr;
    BSTR friendly = LoadBstr(IDS_FRIENDLYNAME);
    BSTR description = LoadBstr(IDS_DESCRIPTION);
    for (const wchar_t* host : kRegisterHosts) {
        BSTR f = SysAllocString(friendly), d = SysAllocString(description);
        if (!f || !d) {
            SysFreeString(f);
            SysFreeString(d);
            hr = E_OUTOFMEMORY;
            break;
        }
        // A host that cannot be written is skipped; the others are still offered.
        (void)WriteAddinKey(host, kProgId, f, d, 3);
    }
    SysFreeString(friendly);
    SysFreeString(description);
    return hr;
}

// Removes the host keys, the class, its ProgIDs and the type library, or
// nothing: every key is checked before the first goes. The host keys, which
// name the ProgID, go first, so that none is left pointing at a ProgID that
// is gone.
STDAPI DllUnregisterServer() {
    return InSystemLocale([] {
        for (const wchar_t* host : kUnregisterHosts) {
            LONG r = CheckTreeDeletable(HKEY_LOCAL_MACHINE, AddinKeyPath(host, kProgId).c_str());
            if (r != ERROR_SUCCESS) return Result(r);
        }
        HRESULT hr = CheckClassKeysRemovable();
        if (FAILED(hr)) return hr;
        for (const wchar_t* host : kUnregisterHosts) {
            LONG r = DeleteAddinKey(host, kProgId);
            if (r != ERROR_SUCCESS) return Result(r);
        }
        return UnregisterClassKeys();
    });
}
