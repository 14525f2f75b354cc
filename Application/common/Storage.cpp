/*
 * Wraps the system's structured storage calls for root files, inner storages and streams, and adds
 * whole-block reads and writes. Pointers are checked before the system is called. ReadStream opens
 * a stream and runs through ReadAll, Remaining and ReadExact, while WriteStream creates one and
 * ends in WriteExact. ReadAll and List build their result in a local and swap it in at the end, so
 * a failure leaves the caller's vector as it was.
 */
#include "OrvStorage.h"

#include <new>

namespace orv {
namespace stg {

HRESULT CreateRoot(const wchar_t* path, Create mode, ComPtr<IStorage>* out) {
    if (!path || !out) return E_POINTER;
    out->Reset();
    return StgCreateDocfile(path, static_cast<DWORD>(mode), 0, out->ReleaseAndGetAddressOf());
}

HRESULT OpenRoot(const wchar_t* path, Open mode, ComPtr<IStorage>* out) {
    if (!path || !out) return E_POINTER;
    out->Reset();
    return StgOpenStorage(path, nullptr, static_cast<DWORD>(mode), nullptr, 0, out->ReleaseAndGetAddressOf());
}

// A file of another kind yields S_FALSE, which SUCCEEDED would accept, hence the comparison with
// S_OK.
bool IsCompoundFile(const wchar_t* path) { return path && StgIsStorageFile(path) == S_OK; }

HRESULT CreateStorage(IStorage* parent, const wchar_t* name, ComPtr<IStorage>* out) {
    if (!parent || !name || !out) return E_POINTER;
    // STGM_CREATE replaces an element that already has this name, and inner elements must be
    // opened with exclusive sharing.
    return parent->CreateStorage(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                 out->ReleaseAndGetAddressOf());
}

HRESULT OpenStorage(IStorage* parent, const wchar_t* name, bool write, ComPtr<IStorage>* out) {
    if (!parent || !name || !out) return E_POINTER;
    return parent->OpenStorage(name, nullptr, (write ? STGM_READWRITE : STGM_READ) | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                               out->ReleaseAndGetAddressOf());
}

HRESULT CreateStream(IStorage* parent, const wchar_t* name, ComPtr<IStream>* out) {
    if (!parent || !name || !out) return E_POINTER;
    return parent->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                out->ReleaseAndGetAddressOf());
}

HRESULT OpenStream(IStorage* parent, const wchar_t* name, bool write, ComPtr<IStream>* out) {
    if (!parent || !name || !out) return E_POINTER;
    return parent->OpenStream(name, nullptr, (write ? STGM_READWRITE : STGM_READ) | STGM_SHARE_EXCLUSIVE, 0,
                              out->ReleaseAndGetAddressOf());
}

// Reads exactly n bytes or fails. The count is tested first, because Read may succeed with fewer
// bytes at the end of the stream; a failing Read that came up short is therefore also reported as
// E_SHORT_READ. For n 0 the stream is not touched and out may be null.
HRESULT ReadExact(IStream* stream, void* out, ULONG n) {
    if (!stream || (!out && n)) return E_POINTER;
    ULONG got = 0;
    HRESULT hr = n ? stream->Read(out, n, &got) : S_OK;
    if (got != n) return E_SHORT_READ;
    return FAILED(hr) ? hr : S_OK;
}

HRESULT WriteExact(IStream* stream, const void* data, ULONG n) {
    if (!stream || (!data && n)) return E_POINTER;
    ULONG put = 0;
    HRESULT hr = n ? stream->Write(data, n, &put) : S_OK;
    // Here the stream's own error goes first; a write that succeeds but falls short counts as a
    // full medium.
    if (FAILED(hr)) return hr;
    return put == n ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT Remaining(IStream* stream, uint64_t* bytes) {
    if (!stream || !bytes) return E_POINTER;
    STATSTG st = {};
    HRESULT hr = stream->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER pos = {};
    // A move of zero from the current place changes nothing and reports the position. A stream of
    // 100 bytes at position 30 has 70 left, and a position past the end gives 0.
    hr = stream->Seek(zero, STREAM_SEEK_CUR, &pos);
    if (FAILED(hr)) return hr;
    *bytes = st.cbSize.QuadPart > pos.QuadPart ? st.cbSize.QuadPart - pos.QuadPart : 0;
    return S_OK;
}

// Reads from the current position to the end, so a stream that was just written needs Rewind
// first.
HRESULT ReadAll(IStream* stream, size_t maxBytes, std::vector<uint8_t>* out) {
    if (!stream || !out) return E_POINTER;
    uint64_t left = 0;
    HRESULT hr = Remaining(stream, &left);
    if (FAILED(hr)) return hr;
    // Tested before the allocation, so a huge stream costs no memory. The second limit keeps the
    // cast to ULONG below from cutting the size.
    if (left > maxBytes || left > 0xFFFFFFFFu) return E_TOO_LARGE;
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(left));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    hr = ReadExact(stream, data.data(), static_cast<ULONG>(left));
    if (FAILED(hr)) return hr;
    out->swap(data);
    return S_OK;
}

HRESULT Rewind(IStream* stream) {
    if (!stream) return E_POINTER;
    LARGE_INTEGER zero = {};
    return stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

HRESULT ReadStream(IStorage* parent, const wchar_t* name, size_t maxBytes, std::vector<uint8_t>* out) {
    ComPtr<IStream> s;
    HRESULT hr = OpenStream(parent, name, false, &s);
    return FAILED(hr) ? hr : ReadAll(s.Get(), maxBytes, out);
}

HRESULT WriteStream(IStorage* parent, const wchar_t* name, const void* data, ULONG n) {
    ComPtr<IStream> s;
    HRESULT hr = CreateStream(parent, name, &s);
    return FAILED(hr) ? hr : WriteExact(s.Get(), data, n);
}

HRESULT Commit(IStorage* storage) { return storage ? storage->Commit(STGC_DEFAULT) : E_POINTER; }

HRESULT Revert(IStorage* storage) { return storage ? storage->Revert() : E_POINTER; }

HRESULT List(IStorage* storage, std::vector<Element>* out) {
    if (!storage || !out) return E_POINTER;
    ComPtr<IEnumSTATSTG> e;
    HRESULT hr = storage->EnumElements(0, nullptr, 0, e.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    std::vector<Element> list;
    for (;;) {
        STATSTG st = {};
        ULONG n = 0;
        hr = e->Next(1, &st, &n);
        if (FAILED(hr)) return hr;
        // At the end Next returns S_FALSE, which is a success code and so passes the test above.
        if (hr != S_OK || n != 1) break;
        Element el;
        el.type = st.type;
        el.size = st.cbSize.QuadPart;
        // The name belongs to the caller of Next and must be freed even when copying it runs out
        // of memory, so the failure is remembered here and returned after the free.
        bool stored = true;
        if (st.pwcsName) {
            try {
                el.name = st.pwcsName;
            } catch (const std::bad_alloc&) {
                stored = false;
            }
            CoTaskMemFree(st.pwcsName);
        }
        if (!stored) return E_OUTOFMEMORY;
        try {
            list.push_back(std::move(el));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    out->swap(list);
    return S_OK;
}

HRESULT Destroy(IStorage* storage, const wchar_t* name) {
    return storage && name ? storage->DestroyElement(name) : E_POINTER;
}

HRESULT Rename(IStorage* storage, const wchar_t* from, const wchar_t* to) {
    return storage && from && to ? storage->RenameElement(from, to) : E_POINTER;
}

}  // namespace stg
}  // namespace orv
