/*
 * Keeps a button bar in Outlook's windows and turns contacts into CSV records on a click. Init
 * advises the Explorers and Inspectors collections and wraps the active window; later windows
 * arrive through OnNewExplorer and OnNewInspector, which load the bar at once from version 12 on
 * and otherwise leave it to the first activation. Each wrapper is held by a shared_ptr in a map
 * under its window's key and calls back through an uncounted pointer, so the plugin must outlive
 * it. A Close event detaches the sinks, deletes the bar and drops the wrapper.
 */
#include "OutlookPlugin.h"
#include "AddInIds.h"
#include "CaptureBridge.h"
#include "CsvText.h"

using addin::Disp;
using addin::Variant;

// One id for each field that ContactCsvRecord writes, in the same order; a field added or moved
// there needs the same change here.
const wchar_t kOutlookMappingRecord[] = L"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";

namespace {

const char kSource[] = ".\\OutlookPlugin.cpp";
const wchar_t kExplorerKey[] = L"AddIn\tOutlookExp";
const wchar_t kContactKey[] = L"AddIn\tOutlookContact";

// Dispatch ids of Outlook's events.
const DISPID kNewWindow = 0xF001;  // NewInspector, NewExplorer
// Event ids count only within their own interface, so this may equal kNewWindow: the collections'
// sinks and the windows' sinks never share a handler.
const DISPID kActivate = 0xF001;
const DISPID kFolderSwitch = 0xF002;
const DISPID kBeforeFolderSwitch = 0xF003;
const DISPID kItemClose = 0xF004;
const DISPID kDeactivate = 0xF006;
const DISPID kClose = 0xF008;

const int kContactFolder = 2;  // olContactItem
const int kContactClass = 40;  // olContact
const int kFirstVersionWithBarsAtOnce = 12;

// The first argument of an event, as an object.
Disp FirstArgument(const DISPPARAMS* params) {
    // COM stores event arguments in reverse order, so the first one is the last element of rgvarg.
    if (!params || params->cArgs < 1) return Disp();
    return addin::ToDisp(params->rgvarg[params->cArgs - 1]);
}

bool IsContactFolder(const Disp& explorer) {
    return explorer.Object(L"CurrentFolder").Int(L"DefaultItemType") == kContactFolder;
}

const wchar_t* AddressPrefix(int kind) {
    switch (kind) {
        case kAddressHome: return L"Home";
        case kAddressBusiness: return L"Business";
        default: return L"Other";
    }
}

}  // namespace

// ---- the contact record -------------------------------------------------------

int ChooseContactAddress(int selected, const ContactReader& read, bool* automatic) {
    *automatic = false;
    // A choice made in the contact stands even when that address is empty; only kAddressNone
    // starts the search.
    if (selected != kAddressNone) return selected;
    const struct {
        const wchar_t* property;
        int kind;
    } order[] = {
        {L"BusinessAddress", kAddressBusiness}, {L"HomeAddress", kAddressHome}, {L"OtherAddress", kAddressOther}};
    for (const auto& o : order) {
        if (!read(o.property).empty()) {
            *automatic = true;
            return o.kind;
        }
    }
    return kAddressNone;
}

void SplitStreet(const std::wstring& street, std::wstring* first, std::wstring* rest) {
    size_t at = street.find_first_of(L"\r\n");
    if (at == std::wstring::npos) {
        *first = street;
        rest->clear();
        return;
    }
    *first = street.substr(0, at);
    size_t after = at + 1;
    // Two different break characters in a row form one line break, two equal ones are two breaks:
    // "A\r\nB" leaves "B" as the rest, "A\n\nB" leaves "\nB".
    if (after < street.size() && (street[after] == L'\r' || street[after] == L'\n') && street[after] != street[at])
        ++after;
    *rest = street.substr(after);
}

// Every field is written even when it is empty, so that the columns stay in step with
// kOutlookMappingRecord. Job title and company are filled only for a business or other address.
std::wstring ContactCsvRecord(int kind, const ContactReader& read) {
    std::wstring out;
    auto field = [&](const std::wstring& value) { out += addin::AppendCsvField(value, false); };
    const bool work = kind == kAddressBusiness || kind == kAddressOther;
    const bool address = kind == kAddressHome || work;
    const std::wstring prefix = AddressPrefix(kind);
    // Builds property names such as HomeAddressCity; with no address chosen nothing is read and
    // the address fields stay empty.
    auto part = [&](const wchar_t* name) {
        return address ? read((prefix + L"Address" + name).c_str()) : std::wstring();
    };

    field(read(L"Title"));
    field(read(L"FirstName"));
    field(read(L"MiddleName"));
    field(read(L"LastName"));
    field(work ? read(L"JobTitle") : std::wstring());
    field(work ? read(L"CompanyName") : std::wstring());
    std::wstring street = part(L"Street");
    if (street.empty()) street = part(L"PostOfficeBox");
    std::wstring line1, line2;
    SplitStreet(street, &line1, &line2);
    field(line1);
    field(line2);
    field(part(L"City"));
    field(part(L"State"));
    field(part(L"PostalCode"));
    field(part(L"Country"));
    field(read(L"HomeTelephoneNumber"));
    field(read(L"BusinessTelephoneNumber"));
    field(read(kind == kAddressHome    ? L"HomeFaxNumber"
               : kind == kAddressOther ? L"OtherFaxNumber"
                                       : L"BusinessFaxNumber"));
    field(read(L"MobileTelephoneNumber"));
    out += addin::AppendCsvField(read(L"Email1Address"), true);
    return out;
}

// ---- CExplorer ------------------------------------------------------------------

HRESULT CExplorer::Attach(COutlookPlugin* owner, const Disp& window) {
    plugin = owner;
    explorer = window;
    // A second Attach is refused, because replacing sink_ would release a sink that is still
    // advised.
    if (sink_) return E_FAIL;
    // The wrapper owns the sink, so a strong pointer in the handler would form a cycle and neither
    // would be freed. weak_from_this needs an owner: the wrapper must be held by a shared_ptr
    // before Attach, or its events are ignored.
    std::weak_ptr<CExplorer> self = weak_from_this();
    sink_ = new EventSink(addin::kIidExplorerEvents, [self](DISPID id, DISPPARAMS*) {
        std::shared_ptr<CExplorer> e = self.lock();
        if (!e) return;
        switch (id) {
            case kActivate: e->OnActivate(); break;
            case kFolderSwitch: e->OnFolderSwitch(); break;
            case kBeforeFolderSwitch: e->OnBeforeFolderSwitch(); break;
            case kDeactivate: e->OnDeactivate(); break;
            case kClose: e->OnClose(); break;
            default: break;
        }
    });
    return sink_->Advise(explorer);
}

// Runs from OnClose and again from the destructor; the reset pointer makes the second call do
// nothing.
void CExplorer::Detach() {
    if (!sink_) return;
    sink_->Disconnect();
    sink_->Unadvise();
    sink_.Reset();
}

// Does the loading put off by OnNewExplorer. LoadExplorerBar contains its own failures, so the
// flag is cleared even when the bar could not be loaded and later activations do not try again.
void CExplorer::OnActivate() {
    addin::Contain([&] {
        if (!firstActivation) return;
        plugin->LoadExplorerBar(*this);
        firstActivation = false;
    });
}

void CExplorer::OnDeactivate() { plugin->SaveExplorerBarPosition(*this); }

// Must run before the switch, while CurrentFolder is still the old folder, because the position is
// saved only for a contact folder.
void CExplorer::OnBeforeFolderSwitch() { plugin->SaveExplorerBarPosition(*this); }

void CExplorer::OnFolderSwitch() {
    addin::Contain([&] { plugin->ShowCmdBar(explorer.Object(L"CommandBars"), IsContactFolder(explorer)); });
}

void CExplorer::OnClose() {
    std::shared_ptr<CExplorer> keep = shared_from_this();
    Detach();
    // Contained on its own, so that a failed delete does not keep the wrapper in the map.
    addin::Contain([&] { bar.Call(L"Delete"); });
    // The qualified name is needed: COutlookPlugin::Shutdown hides the base overload and ends the
    // whole plugin's watch, not one window's.
    plugin->CBasePlugin::Shutdown(explorer.key(), Disp(), kExplorerKey);
    plugin->RemoveExplorer(*this);
}

// ---- CInspector -----------------------------------------------------------------

HRESULT CInspector::Attach(COutlookPlugin* owner, const Disp& window) {
    plugin = owner;
    inspector = window;
    contact = addin::ToDisp(inspector.Get(L"CurrentItem"));
    if (contact) contact = contact.As(addin::kIidOutlookContactItem);
    if (inspectorSink_ || itemSink_) return E_FAIL;
    std::weak_ptr<CInspector> self = weak_from_this();
    inspectorSink_ = new EventSink(addin::kIidInspectorEvents, [self](DISPID id, DISPPARAMS*) {
        std::shared_ptr<CInspector> i = self.lock();
        if (!i) return;
        switch (id) {
            case kActivate: i->OnActivate(); break;
            case kDeactivate: i->OnDeactivate(); break;
            case kClose: i->OnClose(); break;
            default: break;
        }
    });
    // Closing can be reported by the item as well as by the inspector; both lead to OnClose, which
    // acts on the first and ignores the other.
    itemSink_ = new EventSink(addin::kIidItemEvents, [self](DISPID id, DISPPARAMS*) {
        std::shared_ptr<CInspector> i = self.lock();
        if (i && id == kItemClose) i->OnClose();
    });
    HRESULT hr = inspectorSink_->Advise(inspector);
    HRESULT item = itemSink_->Advise(contact);
    return FAILED(hr) ? hr : item;
}

void CInspector::Detach() {
    for (orv::ComPtr<EventSink>* sink : {&inspectorSink_, &itemSink_}) {
        if (!*sink) continue;
        (*sink)->Disconnect();
        (*sink)->Unadvise();
        sink->Reset();
    }
}

void CInspector::OnActivate() {
    addin::Contain([&] {
        if (!firstActivation) return;
        plugin->LoadInspectorBar(*this);
        firstActivation = false;
    });
}

void CInspector::OnDeactivate() {
    addin::Contain([&] { plugin->SaveBarPosition(inspector.Object(L"CommandBars"), kContactKey); });
}

void CInspector::OnClose() {
    if (closed) return;
    closed = true;
    std::shared_ptr<CInspector> keep = shared_from_this();
    // The base gets the bars while the bar still exists; only then is the bar deleted.
    // RemoveInspector stands outside, so it runs even when a step in here fails.
    addin::Contain([&] {
        Detach();
        plugin->CBasePlugin::Shutdown(inspector.key(), inspector.Object(L"CommandBars"), kContactKey);
        addin::Contain([&] { bar.Call(L"Delete"); });
    });
    plugin->RemoveInspector(*this);
}

// ---- COutlookPlugin -------------------------------------------------------------

COutlookPlugin::COutlookPlugin() {
    // These handlers hold a plain this, so the destructor must cut both sinks off before the
    // object goes.
    inspectorsSink_ = new EventSink(addin::kIidInspectorsEvents, [this](DISPID id, DISPPARAMS* params) {
        if (id == kNewWindow) OnNewInspector(FirstArgument(params));
    });
    explorersSink_ = new EventSink(addin::kIidExplorersEvents, [this](DISPID id, DISPPARAMS* params) {
        if (id == kNewWindow) OnNewExplorer(FirstArgument(params));
    });
}

COutlookPlugin::~COutlookPlugin() {
    for (orv::ComPtr<EventSink>* sink : {&inspectorsSink_, &explorersSink_}) {
        (*sink)->Disconnect();
        (*sink)->Unadvise();
    }
    // Windows still open lose their sinks with the plugin.
    inspectors_.clear();
    explorers_.clear();
}

// emplace keeps an entry already stored under that key, so a second wrapper for the same window is
// released, and detached, when its creator returns.
void COutlookPlugin::AddExplorer(const std::shared_ptr<CExplorer>& e) { explorers_.emplace(e->explorer.key(), e); }

void COutlookPlugin::AddInspector(const std::shared_ptr<CInspector>& i) { inspectors_.emplace(i->inspector.key(), i); }

void COutlookPlugin::RemoveExplorer(CExplorer& e) {
    auto it = explorers_.find(e.explorer.key());
    // Compares the object too, so that a wrapper never removes another one stored under the same
    // key.
    if (it != explorers_.end() && it->second.get() == &e) explorers_.erase(it);
}

void COutlookPlugin::RemoveInspector(CInspector& i) {
    auto it = inspectors_.find(i.inspector.key());
    if (it != inspectors_.end() && it->second.get() == &i) inspectors_.erase(it);
}

HRESULT COutlookPlugin::Init(IDispatch* app, IDispatch*) {
    Disp outlook = Disp(app).As(addin::kIidOutlookApplication);
    if (!outlook) return E_NOTIMPL;
    AddinLog(4, L"Initializing Outlook plugin");
    app_ = outlook;
    // _wtoi stops at the first dot, so "12.0" gives 12.
    majorVersion_ = _wtoi(app_.Text(L"Version").c_str());
    inspectorsSink_->Advise(app_.Object(L"Inspectors"));
    explorersSink_->Advise(app_.Object(L"Explorers"));

    HRESULT result = E_NOTIMPL;
    // A failure raised anywhere in here makes loaded false and leads to the attempt with the
    // active inspector below.
    bool loaded = addin::Contain([&] {
        AddinLog(4, L"Outlook plugin load bar active explorer");
        Disp explorer = addin::ToDisp(app_.Call(L"ActiveExplorer"));
        Disp bars = explorer.Object(L"CommandBars");
        auto e = std::make_shared<CExplorer>();
        result = CBasePlugin::Init(explorer.key(), bars, kExplorerKey, &e->bar);
        // Cleared before Attach, since the bar is already loaded and the first Activate event must
        // not load it again.
        e->firstActivation = false;
        ShowCmdBar(bars, IsContactFolder(explorer));
        e->Attach(this, explorer);
        AddExplorer(e);
    });
    if (!loaded) {
        AddinLog(4, L"Outlook plugin load bar, active explorer failed trying activeInspector");
        loaded = addin::Contain([&] {
            Disp inspector = addin::ToDisp(app_.Call(L"ActiveInspector"));
            Disp bars = inspector.Object(L"CommandBars");
            inspector.Get(L"CurrentItem");
            AddinLog(4, L"New Inspector Created");
            auto i = std::make_shared<CInspector>();
            i->Attach(this, inspector);
            AddInspector(i);
            if (majorVersion_ >= kFirstVersionWithBarsAtOnce) {
                i->firstActivation = false;
                result = CBasePlugin::Init(inspector.key(), bars, kContactKey, &i->bar);
            }
        });
        if (!loaded) AddinLog(3, L"Outlook plugin could not load command bar by either inspector or explorer");
    }
    return result;
}

// Ends only the watch for new windows; the wrappers of open windows stay until their Close event
// or the destructor.
HRESULT COutlookPlugin::Shutdown() {
    AddinLog(4, L"Outlook plugin shutdown");
    inspectorsSink_->Unadvise();
    explorersSink_->Unadvise();
    return S_OK;
}

void COutlookPlugin::OnNewExplorer(const Disp& window) {
    Disp explorer = window ? window.As(addin::kIidOutlookExplorer) : Disp();
    if (!explorer) return;
    AddinLog(4, L"New Explorer Created");
    auto e = std::make_shared<CExplorer>();
    e->Attach(this, explorer);
    AddExplorer(e);
    if (majorVersion_ >= kFirstVersionWithBarsAtOnce) {
        e->firstActivation = false;
        Disp bars = explorer.Object(L"CommandBars");
        CBasePlugin::Init(explorer.key(), bars, kExplorerKey, &e->bar);
        ShowCmdBar(bars, IsContactFolder(explorer));
    }
}

void COutlookPlugin::OnNewInspector(const Disp& window) {
    Disp inspector = window ? window.As(addin::kIidOutlookInspector) : Disp();
    if (!inspector) return;
    Disp item = addin::ToDisp(inspector.Get(L"CurrentItem"));
    // Inspectors also show mails, appointments and other items; those get neither a wrapper nor a
    // bar.
    if (!item || !item.Answers(addin::kIidOutlookContactItem)) return;
    AddinLog(4, L"New Inspector Created");
    auto i = std::make_shared<CInspector>();
    i->Attach(this, inspector);
    AddInspector(i);
    if (majorVersion_ >= kFirstVersionWithBarsAtOnce) {
        i->firstActivation = false;
        CBasePlugin::Init(inspector.key(), inspector.Object(L"CommandBars"), kContactKey, &i->bar);
    }
}

void COutlookPlugin::ShowExplorerBar(CExplorer& e) {
    ShowCmdBar(e.explorer.Object(L"CommandBars"), IsContactFolder(e.explorer));
}

void COutlookPlugin::LoadExplorerBar(CExplorer& e) {
    addin::Contain([&] {
        e.bar.Reset();
        CBasePlugin::Init(e.explorer.key(), e.explorer.Object(L"CommandBars"), kExplorerKey, &e.bar);
        ShowExplorerBar(e);
    });
}

void COutlookPlugin::LoadInspectorBar(CInspector& i) {
    addin::Contain([&] {
        i.bar.Reset();
        CBasePlugin::Init(i.inspector.key(), i.inspector.Object(L"CommandBars"), kContactKey, &i.bar);
    });
}

void COutlookPlugin::SaveExplorerBarPosition(CExplorer& e) {
    addin::Contain([&] {
        // Outside a contact folder the bar is hidden, so there is no position worth keeping.
        if (IsContactFolder(e.explorer)) SaveBarPosition(e.explorer.Object(L"CommandBars"), kExplorerKey);
    });
}

std::wstring COutlookPlugin::ProcessItem(const std::wstring& text, const Disp& item) {
    if (item.Int(L"Class") != kContactClass) return text;
    AddinLog(4, L"Processing olContact item");
    return AddAddressRows(text, item);
}

std::wstring COutlookPlugin::AddAddressRows(const std::wstring& text, const Disp& contact) {
    ContactReader read = [&](const wchar_t* property) { return contact.Text(property); };
    bool automatic = false;
    const int kind = ChooseContactAddress(contact.Int(L"SelectedMailingAddress"), read, &automatic);
    static const wchar_t* const kNames[] = {L"olNone", L"olHome", L"olBusiness", L"olOther"};
    // kind may come straight from the contact, so the range is tested before the table is indexed.
    const wchar_t* name = kind >= 0 && kind <= 3 ? kNames[kind] : L"olNone";
    if (automatic) AddinLog(4, L"Outlook plugin auto selecting address %s", name);
    AddinLog(4, L"Outlook plugin process address %s", name);
    return text + ContactCsvRecord(kind, read);
}

void COutlookPlugin::OnClick() {
    std::wstring text = std::wstring(kOutlookMappingRecord) + L"\n";
    AddinLog(4, L"Begin Click handler");
    Disp inspector = addin::ToDisp(app_.Call(L"ActiveInspector"));
    // An inspector can be open behind an explorer. Its item is taken only when the active window
    // is itself an inspector; otherwise the explorer's selection is sent.
    if (inspector) {
        Disp window = addin::ToDisp(app_.Call(L"ActiveWindow"));
        Disp item = window && window.Answers(addin::kIidOutlookInspector) ? addin::ToDisp(inspector.Get(L"CurrentItem"))
                                                                          : Disp();
        if (item) {
            text = ProcessItem(text, item.As(addin::kIidOutlookContactItem));
            if (!text.empty()) {
                if (addin::IsDiagEnabled()) {
                    addin::AddinMessageBox(text, L"Outlook Address Active Inspector", MB_SETFOREGROUND);
                    AddinLog(4, L"Outlook Address Active Inspector");
                }
                addin::SendCaptureData(text, addin::kCsvMappingRow);
            }
            return;
        }
    }
    Disp selection = addin::ToDisp(app_.Call(L"ActiveExplorer")).Object(L"Selection");
    if (!selection) {
        if (addin::IsDiagEnabled()) {
            MessageBoxA(GetActiveWindow(), "The Click event was fired in Outlook, no selection", "My Addin", MB_OK);
            AddinLog(4, L"The Click event was fired in Outlook, no selection");
        }
        return;
    }
    const int count = selection.Int(L"Count");
    for (int n = 1; n <= count; ++n) {
        Disp item = addin::ToDisp(selection.Call(L"Item", {Variant(n)}));
        // A contact folder can also hold distribution lists; items that are not contacts are
        // skipped.
        Disp contact = item ? item.As(addin::kIidOutlookContactItem) : Disp();
        if (contact) text = ProcessItem(text, contact);
    }
    if (addin::IsDiagEnabled()) addin::AddinMessageBox(text, L"Outlook Address", MB_SETFOREGROUND);
    addin::SendCaptureData(text, addin::kCsvMappingRow);
}
