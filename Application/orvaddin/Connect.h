// The add-in's COM object, created by an Office host from the add-in
// registration and driven through _IDTExtensibility2. One plugin per host;
// the host is found by offering its Application to the plugins in turn.
#pragma once
#include "MSAccessPlugin.h"
#include "MSExcelPlugin.h"
#include "MSWordPlugin.h"
#include "OutlookPlugin.h"

// The host add-in interface of Office (AddInDesignerObjects), declared here.
enum ext_ConnectMode { ext_cm_AfterStartup = 0, ext_cm_Startup = 1, ext_cm_External = 2, ext_cm_CommandLine = 3 };
enum ext_DisconnectMode { ext_dm_HostShutdown = 0, ext_dm_UserClosed = 1 };

MIDL_INTERFACE("B65AD801-ABAF-11D0-BB8B-00A0C90F2744")
_IDTExtensibility2 : public IDispatch {
public:
    virtual HRESULT STDMETHODCALLTYPE OnConnection(IDispatch * application, ext_ConnectMode connectMode,
                                                   IDispatch * addInInst, SAFEARRAY * *custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDisconnection(ext_DisconnectMode removeMode, SAFEARRAY * *custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY * *custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY * *custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY * *custom) = 0;
};
__CRT_UUID_DECL(_IDTExtensibility2, 0xB65AD801, 0xABAF, 0x11D0, 0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44)

enum HostMode { kHostNone = 0, kHostWord = 1, kHostOutlook = 2, kHostExcel = 3, kHostAccess = 4 };

class CConnect : public _IDTExtensibility2 {
public:
    CConnect();
    virtual ~CConnect();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* info, UINT* argErr) override;

    STDMETHODIMP OnConnection(IDispatch* application, ext_ConnectMode connectMode, IDispatch* addInInst,
                              SAFEARRAY** custom) override;
    STDMETHODIMP OnDisconnection(ext_DisconnectMode removeMode, SAFEARRAY** custom) override;
    STDMETHODIMP OnAddInsUpdate(SAFEARRAY** custom) override;
    STDMETHODIMP OnStartupComplete(SAFEARRAY** custom) override;
    STDMETHODIMP OnBeginShutdown(SAFEARRAY** custom) override;

private:
    // The type information of the interface, from Office's own registered
    // type library; null where it is not installed.
    ITypeInfo* TypeInfo();

    ULONG refs_ = 0;  // the host calls on one thread
    CMSWordPlugin word_;
    COutlookPlugin outlook_;
    CMSExcelPlugin excel_;
    CMSAccessPlugin access_;
    int hostMode_ = kHostNone;
    bool started_ = false;
    bool holdsCapture_ = false;  // keeps the capture library from connection to disconnection
    addin::Disp app_;
    addin::Disp addinInstance_;
    orv::ComPtr<ITypeInfo> typeInfo_;
};
