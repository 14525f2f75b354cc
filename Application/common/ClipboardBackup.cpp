/*
 * Takes a deep copy of the clipboard's contents and later puts it back. The constructor calls
 * Backup, which fills entries_ with duplicates that no longer depend on the clipboard. The
 * destructor calls Restore while saved_ is still true, so Restore or Forget must clear that flag
 * to keep it from writing the clipboard again. Each entry is freed according to its format, unless
 * the clipboard has taken its handle.
 */
#include "ClipboardBackup.h"
#include "OrvHandle.h"
#include <cstring>

namespace {

bool IsBitmap(UINT f) { return f == CF_BITMAP || f == CF_DSPBITMAP; }
bool IsEnhMetafile(UINT f) { return f == CF_ENHMETAFILE || f == CF_DSPENHMETAFILE; }
bool IsMetafilePict(UINT f) { return f == CF_METAFILEPICT || f == CF_DSPMETAFILEPICT; }
// Private and GDI-object formats hold handles of their owner, not memory.
bool IsOwnerHandle(UINT f) { return f >= CF_PRIVATEFIRST && f <= CF_GDIOBJLAST; }

// The first call, without a buffer, only asks for the number of entries. A palette with none gives
// null, and Backup then drops the format.
HANDLE CopyPalette(HPALETTE pal) {
    UINT count = GetPaletteEntries(pal, 0, 0, nullptr);
    if (!count) return nullptr;
    std::vector<unsigned char> buf(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(buf.data());
    log->palVersion = 0x300;
    log->palNumEntries = (WORD)count;
    GetPaletteEntries(pal, 0, count, log->palPalEntry);
    return CreatePalette(log);
}

// A bitmap of the same size and format with the same bits, byte for byte
// (CopyImage converts to the screen's format and can lose what it holds).
HBITMAP CopyBitmap(HBITMAP from) {
    BITMAP bm = {};
    if (!GetObjectW(from, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
    const LONG size = bm.bmWidthBytes * bm.bmHeight;
    std::vector<unsigned char> bits(size);
    if (GetBitmapBits(from, size, bits.data()) != size) return nullptr;
    orv::UniqueBitmap copy(CreateBitmap(bm.bmWidth, bm.bmHeight, bm.bmPlanes, bm.bmBitsPixel, nullptr));
    if (copy && SetBitmapBits(copy.get(), size, bits.data()) != size) copy.reset();
    return copy.release();
}

// Null for an empty or unlockable block, with size left unset. The copy is movable because the
// clipboard takes only movable memory, and the inner scope unlocks it before it is handed out.
HGLOBAL CopyMemoryBlock(HANDLE h, DWORD* size) {
    SIZE_T n = GlobalSize(h);
    orv::GlobalLockGuard<const void> src(n ? h : nullptr);
    if (!src) return nullptr;
    orv::UniqueGlobal copy(GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, n));
    {
        orv::GlobalLockGuard<> dst(copy.get());
        if (dst)
            std::memcpy(dst.get(), src.get(), n);
        else
            copy.reset();
    }
    *size = (DWORD)n;
    return copy.release();
}

// A metafile picture holds a metafile handle that the clipboard deletes when
// it is emptied: the copy gets a metafile of its own.
HGLOBAL CopyMetafilePict(HANDLE h, DWORD* size) {
    orv::UniqueGlobal copy(CopyMemoryBlock(h, size));
    if (!copy) return nullptr;
    bool ok = false;
    {
        orv::GlobalLockGuard<METAFILEPICT> pict(copy.get());
        // After the byte copy hMF still names the clipboard's own metafile, so it is replaced
        // here. The size test comes first because a shorter block has no such field to read.
        ok = pict && *size >= sizeof(METAFILEPICT) &&
             (pict.get()->hMF = CopyMetaFileW(pict.get()->hMF, nullptr)) != nullptr;
    }
    return ok ? copy.release() : nullptr;
}

}  // namespace

CClipboardBackup::CClipboardBackup(HWND owner) : owner_(owner) { Backup(); }

CClipboardBackup::~CClipboardBackup() {
    if (saved_) Restore();
    for (Entry& e : entries_) Free(e);
}

// The one owner of the saved handles: how each is freed depends on its format.
void CClipboardBackup::Free(Entry& e) {
    if (e.emf) DeleteEnhMetaFile(e.emf);
    if (e.data) {
        if (IsBitmap(e.format) || e.format == CF_PALETTE) {
            DeleteObject(e.data);
        } else {
            // The metafile goes first, as its handle is stored inside the block freed below.
            if (IsMetafilePict(e.format)) {
                if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(e.data))) {
                    DeleteMetaFile(pict->hMF);
                    GlobalUnlock(e.data);
                }
            }
            GlobalFree(e.data);
        }
    }
    // Cleared so that a second Free of the same entry does nothing.
    e.data = nullptr;
    e.emf = nullptr;
}

// Opening fails while another window holds the clipboard, so it is tried 50 times with 20 ms
// between, about a second in all.
bool OpenClipboardPatiently(HWND owner) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(20);
    }
    return false;
}

void CClipboardBackup::Backup() {
    if (!OpenClipboardPatiently(owner_)) return;
    // Set even if nothing gets copied: restoring an empty clipboard means emptying it.
    saved_ = true;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        Entry e = {format, std::string(), 0, nullptr, nullptr};
        if (format >= 15) {
            char name[100] = {0};
            if (GetClipboardFormatNameA(format, name, 100) > 0) e.name = name;
        }
        if (format == CF_OWNERDISPLAY || IsOwnerHandle(format)) continue;
        // The handle stays the clipboard's property, so it has to be duplicated before
        // CloseClipboard.
        HANDLE h = GetClipboardData(format);
        if (!h) continue;
        if (IsBitmap(format)) {
            e.data = CopyBitmap(static_cast<HBITMAP>(h));
        } else if (format == CF_PALETTE) {
            e.data = CopyPalette(static_cast<HPALETTE>(h));
        } else if (IsEnhMetafile(format)) {
            e.emf = CopyEnhMetaFileW(static_cast<HENHMETAFILE>(h), nullptr);
        } else if (IsMetafilePict(format)) {
            e.data = CopyMetafilePict(h, &e.size);
        } else {
            e.data = CopyMemoryBlock(h, &e.size);
        }
        if (e.data || e.emf) entries_.push_back(e);
    }
    CloseClipboard();
}

void CClipboardBackup::Restore() {
    if (!saved_ || !OpenClipboardPatiently(owner_)) return;
    // Cleared only once the clipboard is open; after a failed opening the destructor can still try
    // again.
    saved_ = false;
    EmptyClipboard();
    for (Entry& e : entries_) {
        UINT format = e.format;
        if (!e.name.empty()) {
            // Registering a known name returns its existing number, so the data goes back under
            // the name and not just the saved number.
            UINT registered = RegisterClipboardFormatA(e.name.c_str());
            if (registered) format = registered;
        }
        HANDLE h = e.emf ? static_cast<HANDLE>(e.emf) : e.data;
        // The clipboard owns what it takes; what it refuses stays ours.
        if (SetClipboardData(format, h)) {
            e.emf = nullptr;
            e.data = nullptr;
        }
    }
    CloseClipboard();
    // Only refused handles are left to free here, since accepted ones were set to null above.
    for (Entry& e : entries_) Free(e);
    entries_.clear();
}

// Drops the copies and leaves the clipboard as it is; the destructor then has nothing to restore.
void CClipboardBackup::Forget() {
    saved_ = false;
    for (Entry& e : entries_) Free(e);
    entries_.clear();
}
