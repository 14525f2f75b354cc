// The host-independent core of every Office plugin: the add-in's one button
// on a command bar of the host (the own bar "Orvane Printer", created when
// missing, or a named host bar), its caption, tag, style and face, the own
// bar's size, place and visibility kept in the capture settings, and the
// button's Click connected to the plugin's click handler.
#pragma once
#include "AddInIds.h"
#include "Automation.h"
#include "EventSink.h"
#include <map>
#include <vector>

class CBasePlugin;

// The event sink of one button's Click (_CommandBarButtonEvents, as a plain
// IDispatch that knows the one name "Click", dispatch id 1).
class CORVButtonHandler : public EventSink {
public:
    CORVButtonHandler() : EventSink(addin::kIidCommandBarButtonEvents, nullptr) {}

    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

    // Connects to the button's Click (dropping an earlier connection);
    // without a connection point the handler stays unconnected and the
    // button does nothing.
    void Advise(const addin::Disp& button, CBasePlugin* plugin);

private:
    CBasePlugin* plugin_ = nullptr;  // not counted: the plugin outlives its connections
};

class CBasePlugin {
public:
    CBasePlugin() = default;
    virtual ~CBasePlugin();
    CBasePlugin(const CBasePlugin&) = delete;
    CBasePlugin& operator=(const CBasePlugin&) = delete;

    // The concrete plugin's click handler.
    virtual void OnClick() = 0;

    // Puts the button on the bar of the host window whose automation
    // pointer is parentKey: the own bar when barName is null, else that host
    // bar. The bar goes to *barOut when given. S_OK, or E_FAIL when the bar
    // or the button cannot be had.
    HRESULT Init(uintptr_t parentKey, const addin::Disp& bars, const wchar_t* settingKey, addin::Disp* barOut = nullptr,
                 const char* barName = nullptr, const char* tag = nullptr);
    // Stores the own bar's position and deletes it (when bars are given) and
    // disconnects the Click of parentKey's button. S_OK.
    HRESULT Shutdown(uintptr_t parentKey, const addin::Disp& bars, const wchar_t* settingKey);

    void LoadPositionInfo(const addin::Disp& bar, const addin::Disp& standard, const wchar_t* settingKey);
    void SavePositionInfo(const addin::Disp& bar, const wchar_t* settingKey);
    HRESULT SaveAndRemoveBar(const addin::Disp& bars, const wchar_t* settingKey, bool remove);
    HRESULT SaveBarPosition(const addin::Disp& bars, const wchar_t* settingKey) {
        return SaveAndRemoveBar(bars, settingKey, false);
    }
    // Shows or hides the own bar; a bar the user had hidden stays hidden.
    HRESULT ShowCmdBar(const addin::Disp& bars, bool show);

private:
    std::map<uintptr_t, addin::Disp> bars_;
    std::map<uintptr_t, addin::Disp> buttons_;
    std::map<uintptr_t, orv::ComPtr<CORVButtonHandler>> handlers_;
    // Handlers of a key that had one already: they stay connected, so that
    // their button works, and are let go with the plugin.
    std::vector<orv::ComPtr<CORVButtonHandler>> extraHandlers_;
    VARIANT_BOOL visible_ = VARIANT_TRUE;  // the own bar's Visible as last restored or saved
};

// Names of the own bar and button.
extern const wchar_t kOwnBarName[];  // "Orvane Printer"
extern const char kOwnBarNameA[];
