/*
 * Ties the sink to a host object's connection point and passes each event that arrives in Invoke
 * to the owner's handler. While connected, the source holds a reference to the sink, so releasing
 * the owner's reference alone does not end it; Unadvise does.
 */
#include "EventSink.h"

STDMETHODIMP EventSink::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == events_ || iid == IID_IUnknown || iid == IID_IDispatch) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) EventSink::Release() {
    int left = --refs_;
    if (left == 0) delete this;
    return (ULONG)left;
}

STDMETHODIMP EventSink::GetTypeInfoCount(UINT* count) {
    if (count) *count = 0;
    return S_OK;
}

STDMETHODIMP EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    orv::ComPtr<EventSink> self(this);  // the handler may drop its owner's reference
    // A copy, so that a Disconnect from inside the handler does not destroy the function while it
    // runs.
    Handler handler = handler_;
    if (handler) addin::Contain([&] { handler(id, params); });
    return S_OK;
}

HRESULT EventSink::Advise(const addin::Disp& source) {
    if (point_) return E_FAIL;
    if (!source) return E_POINTER;
    orv::ComPtr<IConnectionPointContainer> container;
    HRESULT hr = source.get()->QueryInterface(IID_IConnectionPointContainer, (void**)container.GetAddressOf());
    if (FAILED(hr) || !container) return FAILED(hr) ? hr : E_NOINTERFACE;
    orv::ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(events_, point.GetAddressOf());
    if (FAILED(hr) || !point) return FAILED(hr) ? hr : E_NOINTERFACE;
    DWORD cookie = 0;
    hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
    if (FAILED(hr)) return hr;
    // Set only after the source accepted, so advised() and Unadvise never act on a failed
    // connection.
    point_ = point;
    cookie_ = cookie;
    return S_OK;
}

void EventSink::Unadvise() {
    if (!point_) return;
    // point_ is emptied before the call, so a nested Unadvise finds nothing left to disconnect.
    orv::ComPtr<IConnectionPoint> point = std::move(point_);
    point->Unadvise(cookie_);
    cookie_ = 0;
}
