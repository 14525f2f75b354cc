/*
 * Puts a command bar button into an Office host and routes its clicks to the plugin. Init finds or
 * creates the bar and the button, restores the bar's stored position, then connects a
 * CORVButtonHandler and files everything under parentKey. The handler receives the host's event
 * through IDispatch and calls OnClick on the plugin. Shutdown takes the same parentKey, stores the
 * position, deletes the plugin's own bar and disconnects the handler. visible_ carries the user's
 * choice of visibility from loading and saving to ShowCmdBar.
 */
#include "BasePlugin.h"
#include "AddInIds.h"
#include "CaptureBridge.h"
#include "ClipboardBackup.h"
#include "OrvCap32.h"
#include "OrvHandle.h"
#include "resource.h"
#include <cstring>

using addin::AutomationError;
using addin::Disp;
using addin::Variant;

// Serves as the bar's name, the button's caption and the key by which both are looked up again, so
// a change here makes existing bars and buttons unfindable.
const wchar_t kOwnBarName[] = L"Orvane Printer";
// Narrow twin of kOwnBarName for the %S fields in the log; the two texts must stay equal.
const char kOwnBarNameA[] = "Orvane Printer";

namespace {

const char kSource[] = ".\\BasePlugin.cpp";
const wchar_t kStandardBar[] = L"Standard";

HMODULE OwnModule() {
    HMODULE self = nullptr;
    // The address of this very function identifies the module that contains it, where a null name
    // would give the host's executable. The reference count is left alone, so the handle must not
    // be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &self);
    return self;
}

// A bar of the collection by name; empty when the lookup fails.
Disp FindBar(const Disp& bars, const wchar_t* name) {
    Disp bar;
    // A failed Item call raises, and Contain turns that into the empty bar, so callers test the
    // result and need no catch.
    addin::Contain([&] { bar = addin::ToDisp(bars.Call(L"Item", {name})); });
    return bar;
}

// Puts the face bitmap on the clipboard and pastes it onto the button; the
// user's clipboard is saved first and put back afterwards, also when the
// host fails on the way.
void PasteButtonFace(const Disp& button) {
    AddinLog(4, L"Loading button bitmap");
    orv::UniqueBitmap face(static_cast<HBITMAP>(
        LoadImageW(OwnModule(), MAKEINTRESOURCEW(IDB_BUTTON_FACE), IMAGE_BITMAP, 16, 16, LR_LOADMAP3DCOLORS)));
    AddinLog(4, L"Backing up clipboard");
    CClipboardBackup backup;
    if (!backup.Saved()) {
        // Pasting would empty a clipboard that could not be saved.
        AddinLog(2, L"Clipboard busy, button keeps its face");
        return;
    }
    if (OpenClipboardPatiently()) {
        EmptyClipboard();
        // Ownership passes only when SetClipboardData succeeds. After a failure face still owns
        // the bitmap, and the reset below deletes it.
        if (face && SetClipboardData(CF_BITMAP, face.get())) face.release();  // the clipboard owns it now
        // The clipboard has to be closed before PasteFace, since the host must open it to read the
        // bitmap.
        CloseClipboard();
    }
    face.reset();
    AddinLog(4, L"Clipboard cleared, calling PasteFace");
    button.Call(L"PasteFace");
    AddinLog(4, L"Restoring clipboard");
    backup.Restore();
}

}  // namespace

// ---- CORVButtonHandler ------------------------------------------------------

STDMETHODIMP CORVButtonHandler::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    // No type information is offered; the out pointer is cleared so that the caller never sees a
    // stale value.
    if (info) *info = nullptr;
    return E_FAIL;
}

STDMETHODIMP CORVButtonHandler::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids) return E_POINTER;
    if (count != 1) return E_INVALIDARG;
    char name[512] = {0};
    // A name too long for the buffer makes the conversion return 0 and is reported as unknown,
    // just like a missing one.
    if (!names[0] || !WideCharToMultiByte(CP_ACP, 0, names[0], -1, name, sizeof name, nullptr, nullptr))
        return DISP_E_UNKNOWNNAME;
    if (std::strcmp(name, "Click") != 0) return DISP_E_UNKNOWNNAME;
    // Must match the DISPID that Invoke accepts.
    ids[0] = 1;
    return S_OK;
}

STDMETHODIMP CORVButtonHandler::Invoke(DISPID id, REFIID iid, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                       UINT*) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (id != 1) return DISP_E_MEMBERNOTFOUND;
    if (!params) return E_POINTER;
    // The event carries two arguments. Their values are not used, but a call with another count is
    // refused.
    if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
    // A click whose work fails has no further effect; nothing reaches the host.
    orv::ComPtr<CORVButtonHandler> self(this);
    // self keeps this handler alive during OnClick, even if the work drops the plugin's reference
    // to it, for instance through Shutdown. Without a plugin the click is accepted and does
    // nothing.
    if (plugin_) addin::Contain([&] { plugin_->OnClick(); });
    return S_OK;
}

// The old connection goes first, so a handler never listens to two buttons through this call.
// plugin_ is set before connecting, so that the first event already finds it. An empty button with
// a null plugin just detaches.
void CORVButtonHandler::Advise(const Disp& button, CBasePlugin* plugin) {
    Unadvise();
    plugin_ = plugin;
    if (button) EventSink::Advise(button);
}

// ---- CBasePlugin ------------------------------------------------------------

CBasePlugin::~CBasePlugin() {
    // Hosts may hold a handler longer than the plugin lives.
    for (auto& h : handlers_) h.second->Advise(Disp(), nullptr);
    // Passing null clears plugin_, so a handler the host still holds answers later clicks without
    // touching the destroyed plugin.
    for (auto& h : extraHandlers_) h->Advise(Disp(), nullptr);
}

// A null barName means the plugin's own bar, created on demand and positioned from settingKey; a
// given name means an existing host bar, whose position is left alone. Failure to get a bar or a
// button ends with E_FAIL before any handler is connected.
HRESULT CBasePlugin::Init(uintptr_t parentKey, const Disp& bars, const wchar_t* settingKey, Disp* barOut,
                          const char* barName, const char* tag) {
    AddinLog(4, L"Base init started, SettingKey '%s'", settingKey);
    const std::wstring name = barName ? addin::Widen(barName) : std::wstring(kOwnBarName);
    AddinLog(4, L"Attempting to find command bar '%s'", name.c_str());
    Disp bar = FindBar(bars, name.c_str());
    if (!bar) {
        AddinLog(4, L"Failed to find command bar '%s'", name.c_str());
        if (barName) return E_FAIL;  // a host bar is never created
        AddinLog(4, L"Attemping to create new command bar");
        try {
            // The two Missing placeholders keep true in the fourth position of Add.
            bar = addin::ToDisp(
                bars.Call(L"Add", {Variant(kOwnBarName), Variant::Missing(), Variant::Missing(), Variant(true)}));
        } catch (const AutomationError& e) {
            AddinLog(4, L"Failed to create command bar, Exception code=%d, msg='%s'", (int)e.code(), e.text().c_str());
        }
        if (!bar) {
            AddinLog(4, L"Failed to create command bar");
            return E_FAIL;
        }
    }
    // Handed out before the button exists, so the caller can hold a bar even when Init later
    // returns E_FAIL.
    if (barOut) *barOut = bar;

    AddinLog(4, L"Attempting to load command button");
    Disp button;
    // A bar without the button makes Item raise; Contain swallows that, button stays empty and the
    // creation branch below runs.
    addin::Contain([&] {
        Disp control = addin::ToDisp(bar.Object(L"Controls").Call(L"Item", {Variant(kOwnBarName)}));
        if (control) button = control.As(addin::kIidCommandBarButton);
    });
    if (!button) {
        AddinLog(4, L"Failed to load command button");
        AddinLog(4, L"Attempting to create command button");
        try {
            Disp control = addin::ToDisp(bar.Object(L"Controls").Call(L"Add", {Variant(1)}));
            button = control ? control.As(addin::kIidCommandBarButton) : Disp();
            // Raising here sends a control without the button interface into the same catch as a
            // failing host call.
            if (!button) addin::Raise(E_NOINTERFACE);
            button.Put(L"Caption", Variant(kOwnBarName));
            std::string tagText;
            if (tag) {
                AddinLog(4, L"Using passed in tag");
                // At most 28 characters of the tag are used; strnlen also stops at an earlier
                // terminator.
                tagText.assign(tag, strnlen(tag, 28));
            } else {
                AddinLog(4, L"Using ParentKey for tag");
                char hex[24];
                // The cast keeps the low 32 bits of the key: 0x1A2B3C becomes "001a2b3c".
                snprintf(hex, sizeof hex, "%08x", (unsigned)parentKey);
                tagText = hex;
            }
            AddinLog(4, L"Set button tag to %S", tagText.c_str());
            button.Put(L"Tag", Variant(addin::Widen(tagText.c_str())));
            button.Put(L"Style", Variant(1));  // icon only
            button.Put(L"Visible", Variant(true));
            PasteButtonFace(button);
        } catch (const AutomationError& e) {
            AddinLog(4, L"Failed to create command button, Exception code=%d, msg='%s'", (int)e.code(),
                     e.text().c_str());
            AddinLog(4, L"Failed to create command button");
            return E_FAIL;
        }
    }

    // Only the plugin's own bar is positioned. A failure here is logged and Init goes on, because
    // the button works wherever the bar stands.
    if (!barName) {
        AddinLog(4, L"No bar name, find 'Standard'");
        try {
            Disp standard = addin::ToDisp(bars.Call(L"Item", {Variant(kStandardBar)}));
            AddinLog(4, L"calling LoadPositionInfo");
            LoadPositionInfo(bar, standard, settingKey);
        } catch (const AutomationError& e) {
            AddinLog(4, L"Failed to load standard bar, Exception code=%d, msg='%s'", (int)e.code(), e.text().c_str());
            AddinLog(4, L"Failed to load standard bar");
        }
    }

    AddinLog(4, L"Hooking up our button handler");
    orv::ComPtr<CORVButtonHandler> handler(new CORVButtonHandler());
    // Connected only after the button is complete, for found and newly created buttons alike.
    handler->Advise(button, this);

    AddinLog(4, L"Saving mapping info");
    bars_.emplace(parentKey, bar);
    buttons_.emplace(parentKey, button);
    // emplace keeps the first entry for a key. A second Init with the same parentKey would
    // otherwise lose its handler, so it goes to extraHandlers_, where the destructor can still
    // detach it.
    if (!handlers_.emplace(parentKey, handler).second) extraHandlers_.push_back(handler);
    AddinLog(4, L"Base init success");
    return S_OK;
}

HRESULT CBasePlugin::Shutdown(uintptr_t parentKey, const Disp& bars, const wchar_t* settingKey) {
    AddinLog(4, L"Begin base shutdown");
    if (bars) {
        AddinLog(4, L"Saving bar position to key %s", settingKey);
        // Runs before the handler is disconnected, and its result is ignored, so a bar that cannot
        // be saved or deleted does not stop the shutdown.
        SaveAndRemoveBar(bars, settingKey, true);
    }
    auto h = handlers_.find(parentKey);
    if (h != handlers_.end()) {
        AddinLog(4, L"Free button handler events");
        // The local reference keeps the handler alive after erase drops the one held by the map,
        // so that Unadvise can still be called.
        orv::ComPtr<CORVButtonHandler> handler = h->second;
        handlers_.erase(h);
        handler->Unadvise();
    }
    AddinLog(4, L"End base shutdown");
    return S_OK;
}

void CBasePlugin::LoadPositionInfo(const Disp& bar, const Disp& standard, const wchar_t* settingKey) {
    addin::CaptureLibrary capture;
    auto get = capture.Export<PFN_CapGetLongEx>("CapGetLongEx");
    // Without the export the bar keeps its present place and visible_ stays unchanged.
    if (!get) return;
    struct Value {
        const wchar_t* name;
        bool fromStandard;  // the default is the "Standard" bar's
    } values[] = {{L"Height", false}, {L"Width", false}, {L"Position", true},
                  {L"Top", false},    {L"Left", true},   {L"RowIndex", true}};
    for (const Value& v : values) {
        // The current reading serves as the default. With Standard's Left at 120, 120 is the
        // default passed for Left, while Height falls back to the bar's own height.
        int current = (v.fromStandard ? standard : bar).Int(v.name);
        bar.Put(v.name, Variant(get(settingKey, v.name, current)));
    }
    bar.Put(L"Visible", Variant(get(settingKey, L"Visible", -1) != 0));
    // Read back from the bar and not taken from the setting, so visible_ reflects what the host
    // accepted.
    visible_ = bar.Bool(L"Visible") ? VARIANT_TRUE : VARIANT_FALSE;
}

// Counterpart of LoadPositionInfo: the same names under the same key. Visible is written as -1 or
// 0, and loading treats any nonzero value as shown.
void CBasePlugin::SavePositionInfo(const Disp& bar, const wchar_t* settingKey) {
    addin::CaptureLibrary capture;
    auto set = capture.Export<PFN_CapSetLongEx>("CapSetLongEx");
    if (!set) return;
    const bool visible = bar.Bool(L"Visible");
    set(settingKey, L"Visible", visible ? -1 : 0);
    // Set before the other properties are read, so it holds even if one of those reads raises.
    visible_ = visible ? VARIANT_TRUE : VARIANT_FALSE;
    for (const wchar_t* name : {L"Height", L"Width", L"Position", L"Top", L"Left", L"RowIndex"})
        set(settingKey, name, bar.Int(name));
}

HRESULT CBasePlugin::SaveAndRemoveBar(const Disp& bars, const wchar_t* settingKey, bool remove) {
    Disp bar = FindBar(bars, kOwnBarName);
    // No bar of the plugin's own, as when Init used a host bar, counts as success.
    if (!bar) return S_OK;
    // Saving comes first because a deleted bar can no longer be read. If saving raises, Delete is
    // skipped and the result is E_FAIL; a missing export only skips the saving.
    bool ok = addin::Contain([&] {
        SavePositionInfo(bar, settingKey);
        if (remove) bar.Call(L"Delete");
    });
    return ok ? S_OK : E_FAIL;
}

HRESULT CBasePlugin::ShowCmdBar(const Disp& bars, bool show) {
    AddinLog(4, L"enter ShowCmdBar");
    AddinLog(4, L"Getting command bar '%S'", kOwnBarNameA);
    Disp bar;
    try {
        bar = addin::ToDisp(bars.Call(L"Item", {Variant(kOwnBarName)}));
    } catch (const AutomationError& e) {
        AddinLog(4, L"Failed to get command bar '%S', Exception code=%d, msg='%s'", kOwnBarNameA, (int)e.code(),
                 e.text().c_str());
        AddinLog(4, L"Failed to get command bar '%S'", kOwnBarNameA);
        // A missing bar leaves nothing to show or hide, so it is not reported as an error; a bar
        // that refuses the change gives E_FAIL below.
        return S_OK;
    }
    // Showing respects the user's choice: with show true and visible_ VARIANT_FALSE the bar stays
    // hidden. visible_ itself is not changed here, so hiding the bar and showing it again restores
    // the earlier state.
    const bool visible = show && visible_ != VARIANT_FALSE;
    AddinLog(4, L"Attempt to show command bar %S, Show=%d", kOwnBarNameA, (int)visible);
    try {
        bar.Put(L"Visible", Variant(visible));
    } catch (const AutomationError& e) {
        AddinLog(4, L"Failed to show command bar '%S', Exception code=%d, msg='%s'", kOwnBarNameA, (int)e.code(),
                 e.text().c_str());
        AddinLog(4, L"Failed to get show command bar '%S'", kOwnBarNameA);
        return E_FAIL;
    }
    AddinLog(4, L"leave ShowCmdBar");
    return S_OK;
}
