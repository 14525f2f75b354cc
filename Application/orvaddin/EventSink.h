// A sink of one event dispinterface of a host object: advised on the
// object's connection point, it hands each event (its dispatch id and
// arguments) to its owner's handler. Its Invoke is one of the add-in's COM
// entry points: a failure in the handler ends the handler, never reaches the
// host.
#pragma once
#include "Automation.h"
#include "ModuleLock.h"
#include <functional>
#include <ocidl.h>

class EventSink : public IDispatch {
public:
    using Handler = std::function<void(DISPID id, DISPPARAMS* params)>;
    EventSink(const IID& events, Handler handler) : events_(events), handler_(std::move(handler)) { ModuleLock(); }
    virtual ~EventSink() {
        Unadvise();
        ModuleUnlock();
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

    // Connects to the source's point of these events; E_FAIL when this sink
    // is connected already, the source's failure when it has no such point.
    HRESULT Advise(const addin::Disp& source);
    void Unadvise();
    bool advised() const { return point_.Get() != nullptr; }
    // The owner is gone: later events are ignored.
    void Disconnect() { handler_ = nullptr; }

private:
    int refs_ = 0;  // the host calls on one thread
    IID events_;
    Handler handler_;
    orv::ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};
