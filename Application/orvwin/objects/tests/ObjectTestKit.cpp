/*
 * Sets up a known environment for label objects and turns their output into data a test can
 * compare. A TestCatalogue must outlive the labels that use its type, because its destructor
 * undoes the change to the shared catalogue file. The imaging and language modules are loaded
 * next, then labels are drawn into bitmaps or objects are passed through memory streams and stored
 * library files. Failures come back as false, null, an error code or an empty vector.
 */
#include "ObjectTestKit.h"

#include "Imaging.h"
#include "OrvStorage.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Binary mode keeps line endings unchanged, so a saved file can be written back byte for byte. A
// file that can't be opened gives an empty vector.
std::vector<unsigned char> ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::wstring LabelTypeGroup(int first, int second) {
    // The catalogue's own encoding: 6 bits each and a check symbol.
    static const wchar_t kSymbols[] = L"0123456789ABCDFGHJKLMNPQRSTVWXYZ";
    // first must stay below 64, or its high bits would mix with second. For 54 and 100, v is 54 +
    // 6400 = 6454, which splits into 6, 9 and 22; the check digit is 37 % 10 = 7, giving "679P".
    int v = first | (second << 6);
    int s0 = (v >> 10) & 31, s2 = (v >> 5) & 31, s3 = v & 31;
    return std::wstring{kSymbols[s0], kSymbols[(s0 + s2 + s3) % 10], kSymbols[s2], kSymbols[s3]};
}

// Width 54 mm, length 100 mm.
TestCatalogue::TestCatalogue() : TestCatalogue(LabelTypeGroup(54, 100), L"Test label") {}

TestCatalogue::TestCatalogue(const std::wstring& code, const wchar_t* name) {
    wchar_t path[MAX_PATH];
    GetPublicDataPath(path, ORV_LABEL_CATALOGUE);
    path_ = path;
    // Existence is kept apart from the bytes, so an empty old catalogue is restored as an empty
    // file and a missing one is deleted again.
    existed_ = GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
    if (existed_) bytes_ = ReadBytes(path_);
    // The old content must already be in bytes_ here. Deleting the file first means the new
    // configuration starts without the old entries.
    DeleteFileW(path);
    void* config = XmlConfigOpen(path);
    // The default constructor stores "679P;0;Test label" under Type0001.
    XmlConfigSetString(config, L"LabelTypes\tlocale\tENU", L"Type0001", (code + L";0;" + name).c_str());
    XmlConfigWrite(config, nullptr);
    XmlConfigClose(config);
    SetLabelTypesLanguage(const_cast<wchar_t*>(L"ENU"));
}

TestCatalogue::~TestCatalogue() {
    if (existed_)
        WriteBytes(path_, bytes_);
    else
        DeleteFileW(path_.c_str());
}

// A dpi below 300 selects the 203 dpi printer. The heads span 384 / 8000 m = 48 mm and 576 / 11811
// m = about 48.8 mm.
void UsePrinter(DocumentShell* shell, int dpi) {
    if (dpi >= 300)
        shell->SetPrinter(ORV_MODEL_C4, 11811, 576);
    else
        shell->SetPrinter(ORV_MODEL_B1, 8000, 384);
}

bool PrintLabel(Label* label, orv::MonoBitmap* out) {
    if (!out->Create(label->PrintWidth(), label->PrintHeight())) return false;
    label->DrawObjects(out->dc(), TRUE);
    // GDI may batch drawing calls, so they are flushed before the caller reads the bitmap's bits
    // directly.
    GdiFlush();
    return true;
}

namespace {

// Answering at once keeps an unattended run from waiting on a modal box; stderr leaves stdout to
// the tool's results.
int CALLBACK AnswerBox(const ORV_MSGBOX_RECORD* box, void*) {
    std::fprintf(stderr, "box %d\n", box->nStringId);
    return IDOK;
}

}  // namespace

bool LoadImagingForTests() {
    ORV_TEST_HOOKS hooks = {};
    hooks.messageBox = AnswerBox;
    // The hook is installed before the library loads, so a box raised during loading is answered
    // too.
    OrvSetTestHooks(&hooks, nullptr);
    SetMinDllBuild(386);
    return LoadImagingLibrary() != FALSE;
}

// Both ends of the range are included. Ids without a text get no entry, and without the module the
// shell is left as it was.
void LoadLanguageStrings(ShellRecorder* shell, int first, int last) {
    HMODULE lang = LoadLibraryExW(L"ORV32ENU.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!lang) return;
    for (int id = first; id <= last; ++id) {
        wchar_t text[256];
        if (LoadStringW(lang, static_cast<UINT>(id), text, 256) > 0) shell->strings[id] = text;
    }
    FreeLibrary(lang);
}

int DarkDots(const orv::MonoBitmap& bitmap) {
    GdiFlush();
    int n = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) n += bitmap.Dark(x, y) ? 1 : 0;
    return n;
}

bool PrepareDialogTests() {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    // The module stays loaded because later resource lookups use this handle.
    SetResourceModule(LoadLibraryExW(L"ORV32ENU.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE));
    return LoadImagingForTests();
}

bool OpenStoredLabel(const std::wstring& path, const wchar_t* label, int collection, StoredLabel* out) {
    // The inner scope ends the library object's life before the same file is opened for writing.
    // The index is needed afterwards because the storage name is built from it and the label's
    // name.
    int index = -1;
    {
        Library lib(path.c_str(), collection);
        if (!lib.Open(true)) return false;
        index = lib.FindLabel(label);
        if (index < 0) return false;
    }
    // Storages open from parent to child, and the first failure stops the chain, which can leave
    // out partly filled.
    return orv::stg::OpenRoot(path.c_str(), orv::stg::Open::ReadWrite, &out->root) == S_OK &&
           orv::stg::OpenStorage(out->root.Get(), LibraryStorageName(collection), true, &out->labels) == S_OK &&
           orv::stg::OpenStorage(out->labels.Get(), MakeLabelStorageName(static_cast<unsigned>(index), label).c_str(),
                                 true, &out->label) == S_OK;
}

bool RewriteStoredObject(const std::wstring& path, const wchar_t* label, int slot,
                         const std::function<void(std::vector<unsigned char>&)>& change, int collection) {
    StoredLabel stored;
    if (!OpenStoredLabel(path, label, collection, &stored)) return false;
    const std::wstring name = MakeObjectStreamName(slot);
    std::vector<unsigned char> bytes;
    if (orv::stg::ReadStream(stored.label.Get(), name.c_str(), 1 << 24, &bytes) != S_OK) return false;
    // The size is taken after this call, so change may also lengthen or shorten the stream. The
    // root is committed only if the write succeeded.
    change(bytes);
    return orv::stg::WriteStream(stored.label.Get(), name.c_str(), bytes.data(), static_cast<ULONG>(bytes.size())) ==
               S_OK &&
           orv::stg::Commit(stored.root.Get()) == S_OK;
}

std::vector<unsigned char> ObjectStreamBytes(LabelObject* object) {
    std::vector<unsigned char> out;
    orv::ComPtr<IStream> stream;
    if (CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()) != S_OK ||
        orv::stg::WriteExact(stream.Get(), &object->Header(), OBJECT_HEADER_SIZE) != S_OK ||
        object->Write(stream.Get(), FALSE) != S_OK)
        return out;
    // Writing left the position at the end, so reading without the rewind would start after the
    // data.
    orv::stg::Rewind(stream.Get());
    orv::stg::ReadAll(stream.Get(), 1 << 24, &out);
    return out;
}

HRESULT ReadObjectStream(LabelObject* object, const std::vector<unsigned char>& bytes, BOOL currentForm,
                         uint64_t* consumed) {
    if (bytes.size() < OBJECT_HEADER_SIZE) return E_FAIL;
    orv::ComPtr<IStream> stream;
    if (CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()) != S_OK) return E_FAIL;
    orv::stg::WriteExact(stream.Get(), bytes.data(), static_cast<ULONG>(bytes.size()));
    // The header is in place before Read runs, and the stream is then moved past it, so Read
    // starts at the object's own data.
    std::memcpy(&object->Header(), bytes.data(), OBJECT_HEADER_SIZE);
    LARGE_INTEGER at = {};
    at.QuadPart = OBJECT_HEADER_SIZE;
    stream->Seek(at, STREAM_SEEK_SET, nullptr);
    HRESULT hr = object->Read(stream.Get(), currentForm);
    // The position is reported even when Read fails, which shows how far it got.
    if (consumed) {
        ULARGE_INTEGER pos = {};
        LARGE_INTEGER zero = {};
        stream->Seek(zero, STREAM_SEEK_CUR, &pos);
        *consumed = pos.QuadPart - OBJECT_HEADER_SIZE;
    }
    return hr;
}

std::vector<unsigned char> GreyDib(int w, int h, const std::function<int(int, int)>& grey) {
    // DIB rows are padded to a multiple of 4 bytes: a width of 5 gives a stride of 8.
    const int stride = (w + 3) / 4 * 4;
    std::vector<unsigned char> dib(40 + 1024 + static_cast<size_t>(stride) * h);
    BITMAPINFOHEADER head = {};
    head.biSize = 40;
    head.biWidth = w;
    head.biHeight = h;
    head.biPlanes = 1;
    head.biBitCount = 8;
    std::memcpy(dib.data(), &head, 40);
    // The palette maps each index to the grey of the same value, so a pixel byte is its
    // brightness. The fourth byte of an entry stays zero.
    for (int i = 0; i < 256; ++i) dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = static_cast<unsigned char>(i);
    // A positive height means the bottom row is stored first: with h = 3, y = 0 goes to stored row
    // 2.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib[40 + 1024 + static_cast<size_t>(h - 1 - y) * stride + x] = static_cast<unsigned char>(grey(x, y));
    return dib;
}

HIMG ImageOfDib(const std::vector<unsigned char>& dib) {
    // A movable block has to be locked to get a pointer for the copy, and is unlocked before its
    // handle is passed on.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    if (!g) return 0;
    std::memcpy(GlobalLock(g), dib.data(), dib.size());
    GlobalUnlock(g);
    return pfnImgFromDIB(g);
}
