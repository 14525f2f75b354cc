// A small, strict stand-in of the Office object models (command bars, Word,
// Excel, Access with its DAO recordsets, Outlook) as automation objects. It
// knows only the member names the add-in is written against: any other name
// is DISP_E_UNKNOWNNAME. Every object of one host shares a Host that logs each
// call ("Label.Member") and can make any one call fail with an error or
// answer with a value of an unexpected type.
#pragma once
#include "OrvCom.h"
#include "OrvVariant.h"
#include <ocidl.h>
#include <functional>
#include <map>
#include <memory>
#include <olectl.h>
#include <string>
#include <vector>

namespace fake {

using orv::ComPtr;
using orv::Variant;

struct Host {
    enum Fault { kError, kWrongType };
    std::vector<std::wstring> calls;    // every Invoke, "Label.Member"
    std::vector<std::wstring> queries;  // every interface asked beyond IDispatch, "Label?{iid}"
    int invokes = 0;
    int failAt = 0;  // the Invoke number (from 1) that misbehaves; 0 none
    Fault fault = kError;
    int Count(const std::wstring& call) const;
};

// Arguments in call order (the first argument first), by value or by
// reference as the caller passed them.
using Args = std::vector<VARIANT*>;
using MemberFn = std::function<HRESULT(WORD flags, const Args& args, VARIANT* result)>;

class Object : public IDispatch, public IConnectionPointContainer {
public:
    Object(Host* host, std::wstring label, std::vector<IID> iids = {});
    virtual ~Object();

    // A member called with any flags.
    void Member(const wchar_t* name, MemberFn fn);
    // A stored property: read gives it, write replaces it.
    void Prop(const wchar_t* name, const Variant& value);
    Variant& Value(const wchar_t* name) { return values_[name]; }
    // Offers a connection point for these events.
    void Events(const IID& iid);
    // Calls every advised sink of the events (arguments in call order);
    // the last sink's result.
    HRESULT Fire(const IID& iid, DISPID id, std::vector<Variant> args);
    int Sinks(const IID& iid) const;
    // References of the advised sinks, as a host may hold them.
    std::vector<ComPtr<IDispatch>> SinkObjects(const IID& iid) const;
    const std::wstring& label() const { return label_; }
    Host* host() const { return host_; }
    IDispatch* disp() { return static_cast<IDispatch*>(this); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                        UINT*) override;
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

private:
    class Point;
    ULONG refs_ = 0;
    Host* host_;
    std::wstring label_;
    std::vector<IID> iids_;
    std::vector<std::wstring> names_;
    std::vector<MemberFn> members_;
    std::map<std::wstring, Variant> values_;
    std::vector<ComPtr<Point>> points_;
};

// A new object held by one reference.
ComPtr<Object> Make(Host* host, const std::wstring& label, std::vector<IID> iids = {});
// Failures as an automation error (what Office raises for a missing item).
HRESULT Fail(HRESULT code, VARIANT* result = nullptr);
void Return(VARIANT* result, const Variant& value);
int ArgInt(const Args& args, size_t i, int fallback = 0);
std::wstring ArgText(const Args& args, size_t i);
bool Given(const Args& args, size_t i);  // present and not a left-out argument

// ---- command bars ------------------------------------------------------------

struct Bar;
struct Button {
    ComPtr<Object> object;
    HBITMAP face = nullptr;                    // what PasteFace took from the clipboard
    std::vector<unsigned char> pixels;         // its 24-bit pixels, bottom-up
    HRESULT Click(bool bothArguments = true);  // fires Click(button, cancel) to the sinks
    int Sinks() const;
};
struct Bar {
    ComPtr<Object> object;
    ComPtr<Object> controls;
    std::vector<std::shared_ptr<Button>> buttons;
    bool deleted = false;
    bool temporary = false;
};
// One window's bar collection; "Standard" is there from the start.
struct Bars {
    Bars(Host* host, const std::wstring& label);
    std::shared_ptr<Bar> Add(const std::wstring& name, bool temporary);
    std::shared_ptr<Bar> Find(const std::wstring& name) const;  // not deleted
    Host* host;
    ComPtr<Object> object;
    std::vector<std::shared_ptr<Bar>> bars;
    std::function<void()> changed;  // a bar or a control was added
};

// ---- the applications ----------------------------------------------------------

struct Word {
    explicit Word(Host* host);
    Host* host;
    ComPtr<Object> app, selection, document, window, normalTemplate;
    std::shared_ptr<Bars> bars;
    std::wstring text;  // the document's text
    int selStart = 0, selEnd = 0;
    LONG point[4] = {0, 0, 800, 600};           // what GetPoint reports: left, top, width, height
    int usableWidth = 600, usableHeight = 450;  // points
    // The position RangeFromPoint gives for a point; Nothing when it lies on no text.
    std::function<ComPtr<Object>(int x, int y)> rangeFromPoint;
    std::vector<POINT> pointsAsked;
    ComPtr<Object> Range(int start, int end);
};

struct Excel {
    explicit Excel(Host* host);
    Host* host;
    ComPtr<Object> app, sheet;
    std::shared_ptr<Bars> bars;
    std::map<std::pair<int, int>, Variant> cells;  // (row, column) -> value
    // Selects areas given as {row, column, rows, columns}; the first is the
    // selection's own Row and Column.
    void Select(const std::vector<std::vector<int>>& areas);
    void SelectNonRange();  // a chart or a drawing
    ComPtr<Object> Cell(int row, int column);
};

struct Access {
    Access(Host* host, bool withBars = true);
    Host* host;
    ComPtr<Object> app, screen, datasheet;
    std::shared_ptr<Bars> bars;
    std::vector<std::wstring> fields;
    std::vector<std::vector<Variant>> rows;
    int selLeft = 2, selTop = 1, selWidth = 1, selHeight = 1;
    bool hasDatasheet = true;
};

struct Outlook {
    Outlook(Host* host, const std::wstring& version);
    Host* host;
    ComPtr<Object> app, explorers, inspectors;
    struct Window {
        ComPtr<Object> object;
        std::shared_ptr<Bars> bars;
        ComPtr<Object> folder;  // explorers
        std::vector<ComPtr<Object>> selection;
        ComPtr<Object> item;  // inspectors
    };
    std::vector<std::shared_ptr<Window>> windows;
    std::shared_ptr<Window> activeExplorer, activeInspector, activeWindow;
    std::shared_ptr<Window> NewExplorer(bool contacts, bool fire = true);
    std::shared_ptr<Window> NewInspector(const ComPtr<Object>& item, bool fire = true);
    void SwitchFolder(Window& explorer, bool contacts);
    void Close(Window& window);
    ComPtr<Object> Contact(const std::map<std::wstring, std::wstring>& props, int mailing = 0);
    ComPtr<Object> Mail(const std::wstring& subject);
};

// The Outlook event ids.
const DISPID kEvActivate = 0xF001, kEvNewWindow = 0xF001, kEvFolderSwitch = 0xF002, kEvBeforeFolderSwitch = 0xF003,
             kEvItemClose = 0xF004, kEvDeactivate = 0xF006, kEvClose = 0xF008;

// Interface ids of the object models.
IID OfficeIid(unsigned long first);
extern const IID kIidButton, kIidButtonEvents, kIidWordApp, kIidWordRange, kIidExcelApp, kIidExcelRange, kIidAccessApp,
    kIidDaoRecordset, kIidOutlookApp, kIidExplorer, kIidInspector, kIidContact, kIidInspectorsEvents,
    kIidExplorersEvents, kIidExplorerEvents, kIidInspectorEvents, kIidItemEvents;

}  // namespace fake
