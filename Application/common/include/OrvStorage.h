// Compound files (OLE structured storage) as the suite keeps them: the label
// library, the settings file and the print-queue files. One place knows the
// access modes each needs, reads exactly what it asks for (a short stream is
// an error, not a half-filled record) and never sizes a buffer from a stream
// without a limit.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <cstdint>
#include <string>
#include <vector>

#include "OrvCom.h"

namespace orv {
namespace stg {

// A read that met the end of the stream before it had all it asked for.
const HRESULT E_SHORT_READ = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
// A stream larger than the caller allows.
const HRESULT E_TOO_LARGE = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);

// How a root is opened.
enum class Open : DWORD {
    // Direct, exclusive: the settings file, a queue file.
    Read = STGM_READ | STGM_SHARE_EXCLUSIVE,
    ReadWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
    // Transacted, one writer: changes reach the file on Commit; readers that
    // deny writing share the file with each other, never with a writer.
    TransactedRead = STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_WRITE,
    TransactedReadWrite = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE,
    // Transacted reader that denies nothing: a snapshot beside a writer.
    TransactedReadShared = STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_NONE,
};

// How a root is created.
enum class Create : DWORD {
    // Replaces a file left from before (a queue file).
    ReplaceExclusive = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
    // Fails when the file exists (the settings file).
    NewExclusive = STGM_FAILIFTHERE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
    // Fails when the file exists; transacted, one writer (a library).
    NewTransacted = STGM_FAILIFTHERE | STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE,
};

// The root storage of a file. Open reports STG_E_FILENOTFOUND for a missing
// file and STG_E_FILEALREADYEXISTS for one that is not a compound file.
HRESULT CreateRoot(const wchar_t* path, Create mode, ComPtr<IStorage>* out);
HRESULT OpenRoot(const wchar_t* path, Open mode, ComPtr<IStorage>* out);
bool IsCompoundFile(const wchar_t* path);

// Children are always exclusive (the only mode the format allows below the
// root). Create replaces an element of the same name.
HRESULT CreateStorage(IStorage* parent, const wchar_t* name, ComPtr<IStorage>* out);
HRESULT OpenStorage(IStorage* parent, const wchar_t* name, bool write, ComPtr<IStorage>* out);
HRESULT CreateStream(IStorage* parent, const wchar_t* name, ComPtr<IStream>* out);
HRESULT OpenStream(IStorage* parent, const wchar_t* name, bool write, ComPtr<IStream>* out);

// Exactly n bytes from the current position: S_OK; E_SHORT_READ when fewer
// arrived, whatever the stream said (the position moved past what was
// there); else the stream's failure code with all n bytes read.
HRESULT ReadExact(IStream* stream, void* out, ULONG n);
// Exactly n bytes: S_OK, or the failure code (STG_E_MEDIUMFULL when the
// stream took fewer bytes without saying why).
HRESULT WriteExact(IStream* stream, const void* data, ULONG n);
// Bytes from the current position to the end of the stream.
HRESULT Remaining(IStream* stream, uint64_t* bytes);
// Everything from the current position to the end, when it is at most
// maxBytes (E_TOO_LARGE otherwise, out untouched).
HRESULT ReadAll(IStream* stream, size_t maxBytes, std::vector<uint8_t>* out);
HRESULT Rewind(IStream* stream);

// Whole streams by name: open, read all (at most maxBytes) / create, write exactly.
HRESULT ReadStream(IStorage* parent, const wchar_t* name, size_t maxBytes, std::vector<uint8_t>* out);
HRESULT WriteStream(IStorage* parent, const wchar_t* name, const void* data, ULONG n);

HRESULT Commit(IStorage* storage);
HRESULT Revert(IStorage* storage);

struct Element {
    std::wstring name;
    DWORD type;     // STGTY_STORAGE or STGTY_STREAM
    uint64_t size;  // streams: bytes
};
HRESULT List(IStorage* storage, std::vector<Element>* out);
HRESULT Destroy(IStorage* storage, const wchar_t* name);
HRESULT Rename(IStorage* storage, const wchar_t* from, const wchar_t* to);

}  // namespace stg
}  // namespace orv
