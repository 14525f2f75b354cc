// Outlook: the bar in every explorer (shown only while its folder holds
// contacts) and in every contact inspector. The plugin watches the
// application's explorers and inspectors and keeps one event sink object per
// window. A click sends the selected contacts, or the open contact, as CSV
// text whose first record maps the columns to label fields.
#pragma once
#include "BasePlugin.h"
#include "EventSink.h"
#include <functional>
#include <map>
#include <memory>

class COutlookPlugin;

// The sink of one explorer's events.
class CExplorer : public std::enable_shared_from_this<CExplorer> {
public:
    ~CExplorer() { Detach(); }
    // Remembers both and advises the explorer's events.
    HRESULT Attach(COutlookPlugin* plugin, const addin::Disp& explorer);
    void Detach();

    void OnActivate();
    void OnDeactivate();
    void OnFolderSwitch();
    void OnBeforeFolderSwitch();
    void OnClose();

    bool firstActivation = true;
    COutlookPlugin* plugin = nullptr;  // not counted
    addin::Disp explorer;
    addin::Disp bar;

private:
    orv::ComPtr<EventSink> sink_;
};

// The sink of one contact inspector's events and of its contact item's.
class CInspector : public std::enable_shared_from_this<CInspector> {
public:
    ~CInspector() { Detach(); }
    // Remembers both, takes the inspector's current item as the contact and
    // advises the inspector's and the item's events.
    HRESULT Attach(COutlookPlugin* plugin, const addin::Disp& inspector);
    void Detach();

    void OnActivate();
    void OnDeactivate();
    void OnClose();  // the inspector's Close and the item's Close

    bool firstActivation = true;
    bool closed = false;
    COutlookPlugin* plugin = nullptr;  // not counted
    addin::Disp inspector;
    addin::Disp contact;
    addin::Disp bar;

private:
    orv::ComPtr<EventSink> inspectorSink_;
    orv::ComPtr<EventSink> itemSink_;
};

class COutlookPlugin : public CBasePlugin {
public:
    COutlookPlugin();
    ~COutlookPlugin() override;

    HRESULT Init(IDispatch* app, IDispatch* addinInstance);
    HRESULT Shutdown();
    void OnClick() override;

    void OnNewInspector(const addin::Disp& inspector);
    void OnNewExplorer(const addin::Disp& explorer);

    void LoadExplorerBar(CExplorer& e);
    void LoadInspectorBar(CInspector& i);
    void SaveExplorerBarPosition(CExplorer& e);
    // Shows the explorer's bar while its current folder holds contacts.
    void ShowExplorerBar(CExplorer& e);
    void RemoveExplorer(CExplorer& e);
    void RemoveInspector(CInspector& i);

    std::wstring ProcessItem(const std::wstring& text, const addin::Disp& item);
    std::wstring AddAddressRows(const std::wstring& text, const addin::Disp& contact);

    int majorVersion() const { return majorVersion_; }

private:
    void AddExplorer(const std::shared_ptr<CExplorer>& e);
    void AddInspector(const std::shared_ptr<CInspector>& i);

    orv::ComPtr<EventSink> inspectorsSink_;
    orv::ComPtr<EventSink> explorersSink_;
    addin::Disp app_;
    int majorVersion_ = 0;
    std::map<uintptr_t, std::shared_ptr<CInspector>> inspectors_;
    std::map<uintptr_t, std::shared_ptr<CExplorer>> explorers_;
};

// ---- the contact record, apart from Outlook ---------------------------------

// A contact's text properties by their Outlook names.
using ContactReader = std::function<std::wstring(const wchar_t* property)>;

enum ContactAddress { kAddressNone = 0, kAddressHome = 1, kAddressBusiness = 2, kAddressOther = 3 };

// The contact's SelectedMailingAddress, or, when that is none, the first of
// its business, home and other addresses that is not empty (*automatic set).
int ChooseContactAddress(int selected, const ContactReader& read, bool* automatic);
// The contact's 17 fields (label fields 0 to 16) ending in CR LF.
std::wstring ContactCsvRecord(int kind, const ContactReader& read);
// A street text split at its first line break (CR, LF, CR LF or LF CR):
// the first line, and all that follows.
void SplitStreet(const std::wstring& street, std::wstring* first, std::wstring* rest);

// The first record of the contacts text: the label-field id of each column.
extern const wchar_t kOutlookMappingRecord[];
