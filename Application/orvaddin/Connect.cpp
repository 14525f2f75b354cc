/*
 * Carries the add-in through its life in the host. OnConnection keeps the host's Application, and
 * OnStartupComplete offers it to the Word, Outlook, Excel and Access plugins in that order. The
 * one that accepts is remembered in hostMode_, so OnBeginShutdown closes that plugin alone.
 * Late-bound calls are answered from the registered type information. The hold on the capture
 * library is taken once and given back once, by OnDisconnection or else by the destructor.
 */
#include "Connect.h"
#include "ModuleLock.h"
#include "CaptureBridge.h"

namespace {
// AddInDesignerObjects, the type library of _IDTExtensibility2.
const GUID kLibidAddInDesigner = {0xAC0714F2, 0x3D04, 0x11D1, {0xAE, 0x7D, 0x00, 0xA0, 0xC9, 0x0F, 0x26, 0xF4}};
}  // namespace

CConnect::CConnect() { ModuleLock(); }

CConnect::~CConnect() {
    // A host that let go without disconnecting.
    if (holdsCapture_) addin::UnloadCaptureDll();
    ModuleUnlock();
}

STDMETHODIMP CConnect::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(_IDTExtensibility2)) {
        *out = static_cast<_IDTExtensibility2*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CConnect::Release() {
    // The count is copied first because refs_ is gone after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Loaded at the first need and cached; a failed load is tried again at the next call. The pointer
// is borrowed: typeInfo_ keeps the reference, so a caller that hands it out must add its own.
ITypeInfo* CConnect::TypeInfo() {
    if (!typeInfo_) {
        orv::ComPtr<ITypeLib> lib;
        if (SUCCEEDED(LoadRegTypeLib(kLibidAddInDesigner, 1, 0, LOCALE_NEUTRAL, lib.GetAddressOf())))
            lib->GetTypeInfoOfGuid(__uuidof(_IDTExtensibility2), typeInfo_.GetAddressOf());
    }
    return typeInfo_.Get();
}

STDMETHODIMP CConnect::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = TypeInfo() ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CConnect::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* t = TypeInfo();
    if (!t) return TYPE_E_ELEMENTNOTFOUND;
    t->AddRef();
    *info = t;
    return S_OK;
}

STDMETHODIMP CConnect::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    ITypeInfo* t = TypeInfo();
    return t ? t->GetIDsOfNames(names, count, ids) : DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CConnect::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                              UINT* argErr) {
    ITypeInfo* t = TypeInfo();
    if (!t) return DISP_E_MEMBERNOTFOUND;
    // The type information calls through the vtable of the pointer it gets, so this must be the
    // _IDTExtensibility2 pointer.
    return t->Invoke(static_cast<_IDTExtensibility2*>(this), id, flags, params, result, info, argErr);
}

STDMETHODIMP CConnect::OnConnection(IDispatch* application, ext_ConnectMode connectMode, IDispatch* addInInst,
                                    SAFEARRAY**) {
    // Taken before a plugin starts, so that its first use of the library does not load and free it
    // again. The flag keeps a repeated connection from adding a second hold.
    if (!holdsCapture_) {
        addin::HoldCaptureDll();
        holdsCapture_ = true;
    }
    addin::Contain([&] {
        app_ = application ? addin::Disp(application).As(IID_IDispatch) : addin::Disp();
        addinInstance_ = addInInst ? addin::Disp(addInInst).As(IID_IDispatch) : addin::Disp();
    });
    // The flags are read before the plugins start, so that their Init can already log. The host's
    // own later OnStartupComplete then finds started_ set and does nothing.
    if (connectMode == ext_cm_Startup) {
        addin::ReadDiagFlags(L"DiagnosticPlugin");
        OnStartupComplete(nullptr);
    } else if (connectMode == ext_cm_AfterStartup) {
        OnStartupComplete(nullptr);
    }
    return S_OK;
}

STDMETHODIMP CConnect::OnStartupComplete(SAFEARRAY**) {
    if (started_) return S_OK;
    started_ = true;
    // The first plugin that knows the host's application takes it; a plugin
    // that fails in any way is passed over.
    auto offer = [&](auto& plugin, int mode) {
        // Stays a failure when Init throws, so the next plugin is asked.
        HRESULT hr = E_FAIL;
        addin::Contain([&] { hr = plugin.Init(app_.get(), addinInstance_.get()); });
        if (SUCCEEDED(hr)) hostMode_ = mode;
        return SUCCEEDED(hr);
    };
    if (!app_) return S_OK;
    // The chain stops at the first success: in Excel, Word and Outlook refuse, hostMode_ becomes 3
    // and Access is not asked.
    offer(word_, kHostWord) || offer(outlook_, kHostOutlook) || offer(excel_, kHostExcel) ||
        offer(access_, kHostAccess);
    return S_OK;
}

STDMETHODIMP CConnect::OnBeginShutdown(SAFEARRAY**) {
    addin::Contain([&] {
        switch (hostMode_) {
            case kHostWord: word_.Shutdown(); break;
            case kHostOutlook: outlook_.Shutdown(); break;
            case kHostExcel: excel_.Shutdown(); break;
            case kHostAccess: access_.Shutdown(); break;
            default: break;
        }
    });
    return S_OK;
}

STDMETHODIMP CConnect::OnDisconnection(ext_DisconnectMode removeMode, SAFEARRAY**) {
    // Unloaded while the host runs: the host has not shut the plugin down.
    if (removeMode != ext_dm_HostShutdown) OnBeginShutdown(nullptr);
    app_.Reset();
    addinInstance_.Reset();
    hostMode_ = kHostNone;
    // Must come before UnloadCaptureDll, which keeps the library loaded while diagnostics are on.
    addin::ClearDiagFlags();
    if (holdsCapture_) {
        // Cleared so that the destructor does not give the same hold back again.
        holdsCapture_ = false;
        addin::UnloadCaptureDll();
    }
    return S_OK;
}

STDMETHODIMP CConnect::OnAddInsUpdate(SAFEARRAY**) { return S_OK; }
