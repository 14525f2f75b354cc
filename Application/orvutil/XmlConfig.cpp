// XML configuration store: an ordered list of keys, each with ordered named
// text values, read from and written to small UTF-16 files of one fixed
// shape. The reader is line-based and accepts what the writer produces.
#include "OrvInternal.h"
#include <shlobj.h>
#include <stdio.h>
#include <new>
#include <string>
#include <vector>
#include <wchar.h>

namespace {

// Keeps a configuration file in memory as a list of keys with named texts, and writes it back as a
// whole. XmlConfigRead takes a mutex for the file and lets Parse fill the list; the get, set and
// enumeration calls work on that list alone. XmlConfigWrite turns the list into text, writes a
// temporary file, moves it over the old one and gives the mutex up. A file that could not be read
// completely is remembered in the store, and writing to that path is refused until a complete read
// succeeds.
const DWORD kMagic = 0x43584D4C;  // marks a live store handle
const DWORD kMutexWaitMs = 10000;

struct Value {
    std::wstring name, text;
};

struct Key {
    std::wstring element, attribute, attrValue;
    std::vector<Value> values;
};

// Keys and values stay in file order, and there is one enumeration position per store. A Windows
// mutex belongs to the thread that waited for it, so the thread that reads a store must also be
// the one that writes or closes it.
struct Store {
    DWORD magic = kMagic;
    std::wstring bound;  // file read and written by default
    std::wstring rootText, rootName;
    std::wstring enumElement, enumAttribute;
    size_t enumNext = 0;
    bool enumActive = false;
    std::vector<Key> keys;
    std::wstring unreadable;  // full path of a file whose read failed
    orv::UniqueKernel mutex;  // guards this file from read to write (held while set)
    std::wstring mutexPath;
};

// Null and a store without the live mark both give null, which the callers turn into a return of 0
// or no action.
Store* AsStore(void* config) {
    Store* s = (Store*)config;
    return s && s->magic == kMagic ? s : nullptr;
}

// Ignores case by ordinal rules, so the result does not depend on the user's locale.
bool SameText(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

// Cuts "element<TAB>attribute<TAB>value" into its non-empty pieces.
void SplitKey(const wchar_t* key, std::wstring parts[3]) {
    // "LabelTypes\tlocale\tde" gives three parts, "Orv32" gives one and two empty ones. A run of
    // tabs counts as one separator, so "a\t\tb" makes b the attribute, not the value. Text after a
    // third part is dropped.
    for (int i = 0; i < 3; i++) parts[i].clear();
    if (!key) return;
    int n = 0;
    const wchar_t* p = key;
    while (*p && n < 3) {
        while (*p == L'\t') p++;
        if (!*p) break;
        const wchar_t* start = p;
        while (*p && *p != L'\t') p++;
        parts[n++].assign(start, p - start);
    }
}

// All three parts must match, and the first match in file order wins. The pointer goes into the
// vector and is valid only until a key is added.
Key* FindKey(Store* s, const std::wstring parts[3]) {
    for (Key& k : s->keys)
        if (SameText(k.element, parts[0]) && SameText(k.attribute, parts[1]) && SameText(k.attrValue, parts[2]))
            return &k;
    return nullptr;
}

Value* FindValue(Key* k, const wchar_t* name) {
    std::wstring n = name;
    for (Value& v : k->values)
        if (SameText(v.name, n)) return &v;
    return nullptr;
}

// Texts keep every character: besides the markup characters, quotes and
// control characters (line breaks above all: the reader is line-based) are
// written as references.
std::wstring Escape(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + 8);
    for (wchar_t c : text) {
        if (c == L'&')
            out += L"&amp;";
        else if (c == L'<')
            out += L"&lt;";
        else if (c == L'>')
            out += L"&gt;";
        else if (c == L'"')
            out += L"&quot;";
        else if (c < 0x20) {
            // The longest reference here is "&#31;", so the buffer is ample; a tab becomes "&#9;".
            wchar_t ref[8];
            _snwprintf(ref, 7, L"&#%d;", (int)c);
            ref[7] = 0;
            out += ref;
        } else
            out += c;
    }
    return out;
}

// A character reference "&#N;" or "&#xH;" at p (n units available): its
// length and the character(s) it stands for; 0 when it is none.
size_t CharacterReference(const wchar_t* p, size_t n, std::wstring* out) {
    if (n < 4 || p[0] != L'&' || p[1] != L'#') return 0;
    size_t i = 2;
    const bool hex = p[i] == L'x' || p[i] == L'X';
    if (hex) i++;
    unsigned long value = 0;
    size_t digits = 0;
    // Eight digits are the most that fit 32 bits in hexadecimal. With a ninth digit the check for
    // ";" below fails and the text is not taken as a reference.
    for (; i < n && digits < 8; i++, digits++) {
        wchar_t c = p[i];
        int d = c >= L'0' && c <= L'9' ? c - L'0'
                : hex && c >= L'a' && c <= L'f' ? c - L'a' + 10
                : hex && c >= L'A' && c <= L'F' ? c - L'A' + 10
                                                  : -1;
        if (d < 0) break;
        value = value * (hex ? 16 : 10) + (unsigned long)d;
    }
    if (!digits || i >= n || p[i] != L';') return 0;
    // Zero, values beyond Unicode and lone surrogates are refused; Unescape then copies the
    // characters as they stand.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    // Characters above 0xFFFF need two UTF-16 units: 0x1F600 leaves 0xF600, which gives 0xD83D and
    // 0xDE00.
    if (value >= 0x10000) {
        value -= 0x10000;
        *out += (wchar_t)(0xD800 + (value >> 10));
        *out += (wchar_t)(0xDC00 + (value & 0x3FF));
    } else {
        *out += (wchar_t)value;
    }
    return i + 1;
}

// Works in one pass and never looks at its own output again, so "&amp;lt;" becomes "&lt;" and not
// "<". This makes it the exact reverse of Escape. An "&" that starts nothing known is kept.
std::wstring Unescape(const wchar_t* p, size_t n) {
    static const struct {
        const wchar_t* entity;
        size_t length;
        wchar_t c;
    } kEntities[] = {{L"&amp;", 5, L'&'}, {L"&lt;", 4, L'<'}, {L"&gt;", 4, L'>'}, {L"&quot;", 6, L'"'},
                     {L"&apos;", 6, L'\''}};
    std::wstring out;
    out.reserve(n);
    for (size_t i = 0; i < n; i++) {
        if (p[i] == L'&') {
            bool taken = false;
            for (const auto& e : kEntities)
                if (n - i >= e.length && !wcsncmp(p + i, e.entity, e.length)) {
                    out += e.c;
                    i += e.length - 1;
                    taken = true;
                    break;
                }
            if (taken) continue;
            if (size_t len = CharacterReference(p + i, n - i, &out)) {
                i += len - 1;
                continue;
            }
        }
        out += p[i];
    }
    return out;
}

// An element or root text may carry more than its name, but an end tag may hold the name only: for
// "Orv a" this gives "Orv".
std::wstring FirstWord(const std::wstring& s) {
    size_t start = s.find_first_not_of(L' ');
    if (start == std::wstring::npos) return std::wstring();
    size_t end = s.find(L' ', start);
    return s.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

// Upper case makes different spellings of one path equal, for the mutex name as well as for the
// comparison with the unreadable path. If the full path can't be had, the path as given is used.
std::wstring FullPath(const std::wstring& path) {
    wchar_t buf[1024];
    DWORD n = GetFullPathNameW(path.c_str(), 1024, buf, nullptr);
    std::wstring full = (n > 0 && n < 1024) ? std::wstring(buf, n) : path;
    if (!full.empty()) CharUpperBuffW(&full[0], (DWORD)full.size());
    return full;
}

// One named mutex per file (by its full path), shared by every process.
orv::UniqueKernel FileMutex(const std::wstring& fullPath) {
    // The path is hashed because a mutex name may not contain its backslashes and has a limited
    // length. Each program must compute the same name, so a change to these constants would end
    // the locking against programs that use the present ones. Two paths with the same hash would
    // merely wait for each other.
    unsigned long long h = 1469598103934665603ULL;
    for (wchar_t c : fullPath) {
        h ^= (unsigned)c;
        h *= 1099511628211ULL;
    }
    wchar_t name[64];
    _snwprintf(name, 63, L"OrvXmlConfig_%016llx", h);
    name[63] = 0;
    return orv::UniqueKernel(CreateMutexW(nullptr, FALSE, name));
}

void ReleaseFile(Store* s) {
    if (!s->mutex) return;
    // Closing the handle does not give up ownership, so the release has to come first.
    ReleaseMutex(s->mutex.get());
    s->mutex.reset();
    s->mutexPath.clear();
}

// Takes the file's mutex for this store (kept until released).
void HoldFile(Store* s, const std::wstring& fullPath) {
    // A write after a read of the same file finds the mutex already held. Waiting again would
    // raise its count, and the single release would no longer free it.
    if (s->mutex && s->mutexPath == fullPath) return;
    // The former file is let go before the wait, so a store never holds one file while waiting for
    // another.
    ReleaseFile(s);
    orv::UniqueKernel m = FileMutex(fullPath);
    if (!m) return;
    DWORD r = WaitForSingleObject(m.get(), kMutexWaitMs);
    // WAIT_ABANDONED also grants ownership: the former holder ended without releasing it. After a
    // timeout the caller goes on without the lock.
    if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) {
        OrvDiag(ORV_LEVEL_WARN, L"Configuration file %s is busy; going on without its lock.", fullPath.c_str());
        return;
    }
    s->mutex = std::move(m);
    s->mutexPath = fullPath;
}

// Errors that pass once another program closes the file; the callers retry on them.
bool Transient(DWORD err) { return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION; }

// Key from a start tag: the tag is cut as by successive tokenising on " ",
// then "=\"", then "\"" (each token ends at one delimiter, which it eats).
void ParseStartTag(const wchar_t* p, size_t n, Key& k) {
    // From InstalledPrinter name="A &amp; B" come the element InstalledPrinter, the attribute name
    // and the value "A & B". The second token ends at "=", and the third skips the opening quote.
    // A tag with just an element leaves the other two empty.
    size_t i = 0;
    auto token = [&](const wchar_t* delims) {
        while (i < n && wcschr(delims, p[i])) i++;
        size_t start = i;
        while (i < n && !wcschr(delims, p[i])) i++;
        std::wstring t(p + start, i - start);
        if (i < n) i++;
        return t;
    };
    k.element = token(L" ");
    k.attribute = token(L"=\"");
    std::wstring v = token(L"\"");
    k.attrValue = v.find(L'&') != std::wstring::npos ? Unescape(v.data(), v.size()) : v;
}

// Scans the lines of a read; returns false when keys had to be dropped.
bool Parse(Store* s, const wchar_t* buf, size_t n) {
    // "inside" is true while value lines belong to the last key in the list; "whole" turns false
    // once a key is dropped.
    bool rootSeen = false, inside = false, whole = true;
    size_t pos = 0;
    for (;;) {
        const wchar_t* lf = (const wchar_t*)wmemchr(buf + pos, L'\n', n - pos);
        if (!lf) break;  // text after the last LF is ignored
        const wchar_t* line = buf + pos;
        size_t len = lf - line;
        pos += len + 1;
        const wchar_t* lt = (const wchar_t*)wmemchr(line, L'<', len);
        if (!lt) continue;
        const wchar_t* gt = (const wchar_t*)wmemchr(lt, L'>', line + len - lt);
        if (!gt) continue;
        const wchar_t* tag = lt + 1;
        size_t tagLen = gt - tag;
        // A second "<" on the line tells a value from a key: <Port>USB</Port> has one, while the
        // start tag of a key or of the root stands alone.
        const wchar_t* next = (const wchar_t*)wmemchr(gt + 1, L'<', line + len - gt - 1);
        if (tagLen && tag[0] == L'?') continue;
        if (tagLen && tag[0] == L'/') {
            inside = false;
            continue;
        }
        if (!next) {
            if (!rootSeen) {  // the root is neither compared nor kept
                rootSeen = true;
                continue;
            }
            if (s->keys.size() >= XMLCONFIG_MAX_KEYS) {
                // Testing whole first logs the message once, not for each further key.
                if (whole)
                    OrvDiag(ORV_LEVEL_ERROR, L"Configuration %s holds more than %d keys; the rest is ignored.",
                            s->bound.c_str(), XMLCONFIG_MAX_KEYS);
                whole = false;
                // Otherwise the values of the dropped key would be added to the last key kept.
                inside = false;
                continue;
            }
            Key k;
            ParseStartTag(tag, tagLen, k);
            s->keys.push_back(k);
            inside = true;
            continue;
        }
        if (!inside) continue;
        Value v;
        v.name.assign(tag, tagLen);
        // The text runs to the next "<", whose tag name is not compared. Escape must therefore
        // never let a bare "<" into a text.
        const wchar_t* content = gt + 1;
        size_t contentLen = next - content;
        if (wmemchr(content, L'&', contentLen))
            v.text = Unescape(content, contentLen);
        else
            v.text.assign(content, contentLen);
        s->keys.back().values.push_back(v);
    }
    return whole;
}

// Produces just the shape Parse accepts: the byte order mark XmlConfigRead looks for, then one tag
// or one value per line, each ended by a line feed. Keys without an element and values without a
// name are left out, as they would give empty tags.
std::wstring Serialise(Store* s) {
    std::wstring out = L"\xFEFF<?xml version=\"1.0\"?>\r\n";
    out += L"<" + s->rootText + L">\r\n";
    const std::wstring ind1 = L"   ", ind2 = L"      ";
    for (Key& k : s->keys) {
        if (k.element.empty()) continue;
        if (!k.attribute.empty())
            out += ind1 + L"<" + k.element + L" " + k.attribute + L"=\"" + Escape(k.attrValue) + L"\">\r\n";
        else
            out += ind1 + L"<" + k.element + L">\r\n";
        for (Value& v : k.values) {
            if (v.name.empty()) continue;
            out += ind2 + L"<" + v.name + L">" + Escape(v.text) + L"</" + v.name + L">\r\n";
        }
        out += ind1 + L"</" + FirstWord(k.element) + L">\r\n";
    }
    out += L"</" + s->rootName + L">\r\n";
    return out;
}

void SetRoot(Store* s, const wchar_t* rootText) {
    std::wstring root = rootText ? rootText : XMLCONFIG_DEFAULT_ROOT;
    if (root.size() >= XMLCONFIG_ROOT_CCH) root.resize(XMLCONFIG_ROOT_CCH - 1);
    s->rootText = root;
    s->rootName = FirstWord(root);
}

// The private file wins if it exists; otherwise the public path is returned, whether or not there
// is a file.
std::wstring DefaultConfigPath() {
    wchar_t path[ORV_MAX_PATH];
    GetPrivateDataPath(path, XMLCONFIG_FILE);
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return path;
    GetPublicDataPath(path, XMLCONFIG_FILE);
    return path;
}

// The administrator file, found once per process.
bool g_adminKnown;
// Empty while g_adminKnown is set means that no file was found. Both variables are accessed under
// OrvLockGuard.
std::wstring g_adminPath;

bool FileThere(const std::wstring& path) {
    DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

extern "C" {

// Only binds the store to a path and a root; nothing is read yet. The caller owns the result and
// ends it with XmlConfigClose.
void* ORVAPI XmlConfigOpenRoot(const wchar_t* path, const wchar_t* rootText) {
    Store* s = new (std::nothrow) Store;
    if (!s) return nullptr;
    s->bound = path ? std::wstring(path) : DefaultConfigPath();
    SetRoot(s, rootText);
    return s;
}

void* ORVAPI XmlConfigOpen(const wchar_t* path) { return XmlConfigOpenRoot(path, nullptr); }

// Looks in the user's folder first, then in the common one. A miss is remembered too, so a file
// added later is not noticed by this process. The result of the read is not passed on: a file that
// can't be read gives an empty store, not null.
void* ORVAPI XmlConfigOpenAdmin(void) {
    std::wstring path;
    bool known;
    {
        // Held only to copy the two variables, not during the folder search; two threads may both
        // search, and the later result stays.
        OrvLockGuard lock;
        known = g_adminKnown;
        path = g_adminPath;
    }
    if (!known) {
        const int folders[2] = {CSIDL_APPDATA, CSIDL_COMMON_APPDATA};
        for (int csidl : folders) {
            wchar_t base[MAX_PATH];
            if (SHGetFolderPathW(nullptr, csidl, nullptr, 0, base) != S_OK) continue;
            std::wstring p = std::wstring(base) + L"\\Orvane Printer\\" + XMLCONFIG_ADMIN_FILE;
            if (FileThere(p)) {
                path = p;
                break;
            }
        }
        OrvLockGuard lock;
        g_adminKnown = true;
        g_adminPath = path;
    }
    if (path.empty()) return nullptr;
    void* config = XmlConfigOpenRoot(path.c_str(), XMLCONFIG_ADMIN_ROOT);
    if (config) {
        XmlConfigRead(config, nullptr);
        ReleaseFile(AsStore(config));  // only read: others need not wait
    }
    return config;
}

void ORVAPI XmlConfigClose(void* config) {
    Store* s = AsStore(config);
    if (!s) return;
    ReleaseFile(s);
    s->magic = 0;
    delete s;
}

// Returns 1 for a complete read, 0 for an invalid handle or a missing file, and -1 for a file that
// exists but was not read completely. If the file can't be opened, the keys in memory stay;
// otherwise they are replaced.
int ORVAPI XmlConfigRead(void* config, const wchar_t* path) {
    Store* s = AsStore(config);
    if (!s) return 0;
    std::wstring file = path ? std::wstring(path) : s->bound;
    std::wstring full = FullPath(file);
    // Taken before the file is opened, so that nothing changes between this read and a later write
    // by a program using the same mutex. It stays held on return, even when the file is missing,
    // until a write, a close or a switch to another file.
    HoldFile(s, full);
    orv::UniqueFile h;
    DWORD err = 0;
    // Up to 40 tries with 25 ms between them: about one second in all.
    for (int attempt = 0; attempt < 40; attempt++) {
        h.reset(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h) break;
        err = GetLastError();
        if (!Transient(err)) break;
        Sleep(25);
    }
    if (!h) {
        // Restores the code saved at the failed open, since later calls may have changed it.
        SetLastError(err);
        OrvDiag(ORV_LEVEL_DEBUG, L"OpenXmlFile(%s, %d): %s ", file.c_str(), 1, GetLastErrorDebugString(nullptr, 0));
        OrvDiag(ORV_LEVEL_DEBUG, L"Read failed.");
        // A missing file does not set unreadable, so a later write may create it.
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return 0;
        // It exists but cannot be read: it must never be replaced from here.
        s->unreadable = full;
        OrvDiag(ORV_LEVEL_ERROR, L"Configuration %s cannot be read; it will not be written.", file.c_str());
        return -1;
    }
    LARGE_INTEGER size = {};
    GetFileSizeEx(h.get(), &size);
    // From 256 MB on nothing is read, and the file counts as incomplete.
    bool whole = size.QuadPart < 0x10000000;  // far beyond any configuration
    DWORD len = whole ? (DWORD)size.QuadPart : 0;
    // UTF-16 units, read as bytes; an odd last byte is not a unit.
    std::vector<wchar_t> buf((size_t)len / 2 + 501, 0);
    DWORD offset = 0;
    while (whole && offset < len) {
        DWORD got = 0;
        // Zero bytes before the announced length means the file became shorter meanwhile; that
        // counts as a failed read.
        if (!ReadFile(h.get(), (BYTE*)buf.data() + offset, len - offset, &got, nullptr) || got == 0) {
            OrvDiag(ORV_LEVEL_DEBUG, L"CXmlConfig::Read(%s): %s ", file.c_str(), GetLastErrorDebugString(nullptr, 0));
            OrvDiag(ORV_LEVEL_DEBUG, L"CXmlConfig::Read() error: len=%d, offset=%d", (int)len, (int)offset);
            whole = false;
            break;
        }
        offset += got;
    }
    h.reset();
    // Bound only now, so a failed open leaves the store on its former file.
    if (path) s->bound = file;
    s->keys.clear();
    // The enumeration position refers to the old list.
    s->enumActive = false;
    // A file of another shape is left alone as well.
    if (offset >= 2 && buf[0] != 0xFEFF) {
        OrvDiag(ORV_LEVEL_ERROR, L"Configuration %s is not a UTF-16 file; it will not be written.", file.c_str());
        whole = false;
    }
    // Runs even after a failure, so the keys that did arrive can still be looked up although the
    // file won't be written. An empty file passes as complete, with no keys.
    if (!Parse(s, buf.data(), offset / 2)) whole = false;
    if (whole) {
        s->unreadable.clear();
        return 1;
    }
    s->unreadable = full;
    return -1;
}

int ORVAPI XmlConfigWrite(void* config, const wchar_t* path) {
    Store* s = AsStore(config);
    if (!s) return 0;
    std::wstring file = path ? std::wstring(path) : s->bound;
    std::wstring full = FullPath(file);
    // Only the path that failed is barred; the store may still be written to another file.
    if (!s->unreadable.empty() && s->unreadable == full) {
        OrvDiag(ORV_LEVEL_DEBUG, L"Write failed.");
        OrvDiag(ORV_LEVEL_ERROR, L"Configuration %s was not read completely; not written.", file.c_str());
        return 0;
    }
    if (path) s->bound = file;
    HoldFile(s, full);
    std::wstring text = Serialise(s);
    // The new file is complete on disk before it takes the old one's place.
    wchar_t suffix[64];
    static LONG counter;
    // Process, thread and counter keep concurrent writers apart. The temporary file lies in the
    // target's folder, so the move stays on one volume.
    _snwprintf(suffix, 63, L".%lx.%lx.%lx.tmp", GetCurrentProcessId(), GetCurrentThreadId(),
               InterlockedIncrement(&counter));
    suffix[63] = 0;
    std::wstring tmp = file + suffix;
    orv::UniqueFile h(
        CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        OrvDiag(ORV_LEVEL_DEBUG, L"OpenXmlFile(%s, %d): %s ", file.c_str(), 0, GetLastErrorDebugString(nullptr, 0));
        OrvDiag(ORV_LEVEL_DEBUG, L"Write failed.");
        ReleaseFile(s);
        return 0;
    }
    DWORD bytes = (DWORD)(text.size() * sizeof(wchar_t)), put = 0;
    BOOL ok = WriteFile(h.get(), text.data(), bytes, &put, nullptr) && put == bytes;
    if (!ok)
        OrvDiag(ORV_LEVEL_DEBUG, L"WARNING: %d of %d characters written - %s", (int)(put / 2), (int)text.size(),
                GetLastErrorDebugString(nullptr, 0));
    // Flushed before the move; otherwise a power loss could leave the new name on a file whose
    // data never reached the disk.
    ok = ok && FlushFileBuffers(h.get());
    h.reset();  // closed before it takes the old file's place
    if (ok) {
        ok = FALSE;
        for (int attempt = 0; attempt < 40 && !ok; attempt++) {
            ok = MoveFileExW(tmp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
            if (!ok) {
                DWORD err = GetLastError();
                // Access denied is retried as well, because replacing a file that another program
                // has open can fail with that code.
                if (!Transient(err) && err != ERROR_ACCESS_DENIED) break;
                Sleep(25);
            }
        }
        if (!ok)
            OrvDiag(ORV_LEVEL_DEBUG, L"OpenXmlFile(%s, %d): %s ", file.c_str(), 0, GetLastErrorDebugString(nullptr, 0));
    }
    if (!ok) {
        // The old file is still in place at this point, so only the temporary one has to go.
        DeleteFileW(tmp.c_str());
        OrvDiag(ORV_LEVEL_DEBUG, L"Write failed.");
    }
    // Given up on failure too. A further change needs a new read if it is to be covered by the
    // lock from start to end.
    ReleaseFile(s);
    return ok ? 1 : 0;
}

// With a null name it only tells whether the key exists. When the key or value is not found, out
// is left untouched.
int ORVAPI XmlConfigGetStringEx(void* config, const wchar_t* key, const wchar_t* name, wchar_t* out, int cch) {
    Store* s = AsStore(config);
    if (!s || !key) return 0;
    std::wstring parts[3];
    SplitKey(key, parts);
    Key* k = FindKey(s, parts);
    if (!k) return 0;
    if (!name) return 1;
    Value* v = FindValue(k, name);
    if (!v) return 0;
    if (out && cch > 0) OrvCopy(out, (size_t)cch, v->text.c_str());
    return 1;
}

int ORVAPI XmlConfigGetString(void* config, const wchar_t* key, const wchar_t* name, wchar_t* out) {
    return XmlConfigGetStringEx(config, key, name, out, XMLCONFIG_TEXT_CCH);
}

// Changes the list in memory; the file follows with XmlConfigWrite. A missing key or value is
// appended, a null value is stored as empty text, and a null name creates just the key.
int ORVAPI XmlConfigSetString(void* config, const wchar_t* key, const wchar_t* name, const wchar_t* value) {
    Store* s = AsStore(config);
    if (!s || !key) return 0;
    std::wstring parts[3];
    SplitKey(key, parts);
    std::wstring text = value ? value : L"";
    // Checked before anything is changed, so a refused call leaves the store as it was.
    if (parts[0].size() >= XMLCONFIG_NAME_CCH || parts[1].size() >= XMLCONFIG_NAME_CCH ||
        parts[2].size() >= XMLCONFIG_TEXT_CCH || (name && wcslen(name) >= XMLCONFIG_NAME_CCH) ||
        text.size() >= XMLCONFIG_TEXT_CCH) {
        OrvDiag(ORV_LEVEL_ERROR, L"Configuration value too long: '%s' '%s'", key, name ? name : L"");
        return 0;
    }
    Key* k = FindKey(s, parts);
    if (!k) {
        if (s->keys.size() >= XMLCONFIG_MAX_KEYS) {
            OrvDiag(ORV_LEVEL_ERROR, L"Configuration is full (%d keys): '%s' not added", XMLCONFIG_MAX_KEYS, key);
            return 0;
        }
        Key fresh;
        fresh.element = parts[0];
        fresh.attribute = parts[1];
        fresh.attrValue = parts[2];
        s->keys.push_back(fresh);
        // Taken after the push, which may move the keys in memory.
        k = &s->keys.back();
    }
    if (!name) return 1;
    Value* v = FindValue(k, name);
    if (!v) {
        Value fresh;
        fresh.name = name;
        k->values.push_back(fresh);
        v = &k->values.back();
    }
    v->text = text;
    return 1;
}

int ORVAPI XmlConfigSetInt(void* config, const wchar_t* key, const wchar_t* name, int value) {
    wchar_t text[16];
    _snwprintf(text, 15, L"%d", value);
    text[15] = 0;
    return XmlConfigSetString(config, key, name, text);
}

// A call with an element starts a new enumeration and already returns the first match; calls with
// a null element continue it. After the last match it returns 0 and stays ended until the next
// start. The position is an index, so keys appended meanwhile are still reached.
int ORVAPI XmlConfigEnumKey(void* config, const wchar_t* element, const wchar_t* attribute, wchar_t* outValue) {
    Store* s = AsStore(config);
    if (!s) return 0;
    if (element) {
        if (wcslen(element) >= XMLCONFIG_NAME_CCH || (attribute && wcslen(attribute) >= XMLCONFIG_NAME_CCH)) {
            s->enumActive = false;
            return 0;
        }
        s->enumElement = element;
        s->enumAttribute = attribute ? attribute : L"";
        s->enumNext = 0;
        s->enumActive = true;
    }
    if (!s->enumActive) return 0;
    while (s->enumNext < s->keys.size()) {
        Key& k = s->keys[s->enumNext++];
        if (SameText(k.element, s->enumElement) && SameText(k.attribute, s->enumAttribute)) {
            if (outValue) OrvCopy(outValue, XMLCONFIG_TEXT_CCH, k.attrValue.c_str());
            return 1;
        }
    }
    s->enumActive = false;
    s->enumElement.clear();
    s->enumAttribute.clear();
    s->enumNext = 0;
    return 0;
}

// Renames the key in place, so its values and its position in the file are kept. The parts are
// compared as given, without SplitKey.
int ORVAPI XmlChangeAttribute(void* config, const wchar_t* element, const wchar_t* attribute, const wchar_t* oldValue,
                              const wchar_t* newValue) {
    Store* s = AsStore(config);
    if (!s || !element || !attribute || !oldValue || !newValue) return 0;
    if (wcslen(newValue) >= XMLCONFIG_TEXT_CCH) return 0;
    std::wstring parts[3] = {element, attribute, oldValue};
    Key* k = FindKey(s, parts);
    if (!k) return 0;
    k->attrValue = newValue;
    return 1;
}

int ORVAPI XmlConfigWritePrinterSetup(void* config, const PRINTER_SETUP* setup, const wchar_t* labelType) {
    if (!AsStore(config) || !setup) return 0;
    // Fixed-size fields of a record from elsewhere may lack their terminator.
    std::wstring name(setup->szPrinterName, wcsnlen(setup->szPrinterName, 124));
    std::wstring port(setup->szPort, wcsnlen(setup->szPort, 128));
    std::wstring key = L"InstalledPrinter\tname\t" + name;
    const wchar_t* k = key.c_str();
    // Each call returns 0 or 1, so &= gives 1 only if all succeed. A failure does not stop the
    // remaining fields from being stored.
    int ok = XmlConfigSetString(config, k, L"PrinterName", name.c_str());
    ok &= XmlConfigSetString(config, k, L"Port", port.c_str());
    // The print manager reads a printer's label type under this name.
    ok &= XmlConfigSetString(config, k, L"Label Type", labelType ? labelType : L"");
    ok &= XmlConfigSetInt(config, k, L"Darkness", setup->nDarkness);
    ok &= XmlConfigSetInt(config, k, L"Gamma", setup->nGamma);
    ok &= XmlConfigSetInt(config, k, L"Handshake", setup->nHandshake);
    ok &= XmlConfigSetInt(config, k, L"LeadMargin", setup->nLeadMargin);
    ok &= XmlConfigSetInt(config, k, L"Margin", setup->nMargin);
    ok &= XmlConfigSetInt(config, k, L"PrinterType", setup->nPrinterType);
    ok &= XmlConfigSetInt(config, k, L"Speed", setup->nBaudRate);
    return ok;
}

}  // extern "C"

// The store is returned even when the read failed; only the read result tells a missing file (0)
// from an incomplete one (-1). It still holds the file's mutex, so callers should not keep it
// longer than needed.
UniqueConfig OpenConfigRead(const wchar_t* path, int* read) {
    UniqueConfig config(XmlConfigOpen(path));
    int r = config ? XmlConfigRead(config.get(), nullptr) : 0;
    if (read) *read = r;
    return config;
}
