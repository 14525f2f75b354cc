// Localised strings and message boxes, and the library settings they use
// (resource module, main, message and notify windows, message title).
#include "OrvUtilLocal.h"
#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>
#include <atomic>

// The linker defines this symbol at the base of the module, so its address serves as the module's
// own HINSTANCE without any start-up code having to save the handle.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

HINSTANCE g_resourceModule;  // NULL: OrvUtil itself
HWND g_mainWindow;
HWND g_messageWindow;
HWND g_notifyWindow;
wchar_t g_messageTitle[80];

std::atomic<LONG> g_messageFlags;
std::atomic<LONG> g_inMessageBox;
std::atomic<LONG> g_unattended;  // the program shows no window

// Result buffers are per thread (the print manager calls from three threads),
// in the library's own thread slot (see OrvThreadBuffer).
struct ThreadState {
    wchar_t shared[ORV_STRING_BUFFER_CHARS];
    // Where the next UnpackString(NULL) goes on; NULL when no list is being read. A thread has
    // just this one cursor, so finish one list before starting another.
    wchar_t* unpackCursor;
    bool packedListActive;  // the shared buffer holds a packed list
    int boxStringId;        // id of the box being shown
};
ThreadState& Thread() {
    static char key;
    // Being static it starts zeroed, as the memory of OrvThreadBuffer does, so both begin with no
    // cursor, no active list and box id 0.
    static ThreadState spare;  // only when no memory is left for the thread's own
    ThreadState* state = (ThreadState*)OrvThreadBuffer(&key, sizeof(ThreadState));
    return state ? *state : spare;
}

// The shared buffer is about to be overwritten: a packed list in it ends.
wchar_t* SharedBuffer() {
    Thread().packedListActive = false;
    return Thread().shared;
}

// Keeps at most cch - 1 characters and terminates the result: with cch 4, "Label" becomes "Lab". A
// NULL src gives an empty string; a NULL dst or a cch of 0 writes nothing.
void CopyCut(wchar_t* dst, size_t cch, const wchar_t* src) {
    if (!dst || cch == 0) return;
    size_t n = src ? wcslen(src) : 0;
    if (n >= cch) n = cch - 1;
    if (n) memcpy(dst, src, n * sizeof(wchar_t));
    dst[n] = 0;
}

// FormatMessageW with FORMAT_MESSAGE_ALLOCATE_BUFFER into out, cut to cch;
// false (out untouched) when it made no text.
bool FormatInto(DWORD flags, const void* source, DWORD id, DWORD language, va_list* args, wchar_t* out, size_t cch) {
    orv::UniqueLocal text;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter is the address of a pointer, hence
    // the cast. The text is finished in memory of its own before out is written, so an insert may
    // itself point into out, for example a GetResourceString result passed to
    // GetFormattedResourceString.
    DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, source, id, language,
                             reinterpret_cast<LPWSTR>(text.put()), 0, args);
    if (!n || !text) return false;
    CopyCut(out, cch, static_cast<const wchar_t*>(text.get()));
    return true;
}

// Formats a message template (FormatMessage conventions) into out, cut to cch.
void FormatTemplate(const wchar_t* tmpl, va_list* args, const DWORD_PTR* array, wchar_t* out, size_t cch) {
    DWORD flags = FORMAT_MESSAGE_FROM_STRING;
    if (array) flags |= FORMAT_MESSAGE_ARGUMENT_ARRAY;
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the formatter reads this parameter as a pointer to
    // DWORD_PTR values, so the cast to va_list* only satisfies the signature.
    if (!FormatInto(flags, tmpl, 0, 0, array ? (va_list*)array : args, out, cch))
        CopyCut(out, cch, tmpl);  // a template the formatter refuses shows raw
}

// The template goes into a local buffer, which leaves the shared one free to be out. The arguments
// must match the inserts of the resource: a bare %1 is read as a string pointer, a number needs
// %1!d!.
void FormatResource(int id, va_list* args, wchar_t* out, size_t cch) {
    wchar_t tmpl[ORV_STRING_BUFFER_CHARS];
    GetResourceStringEx(id, tmpl, ORV_STRING_BUFFER_CHARS);
    FormatTemplate(tmpl, args, nullptr, out, cch);
}

// The message window, else the main window (as the modal dialogs of this
// thread leave it), else the active window.
HWND BoxOwner(UINT type) {
    // A task-modal box without an owner disables all top-level windows of the calling thread, so
    // no window has to be chosen here.
    if (type & MB_TASKMODAL) return nullptr;
    if (g_messageWindow && IsWindow(g_messageWindow)) return OrvModalOwner(g_messageWindow);
    if (g_mainWindow && IsWindow(g_mainWindow)) return OrvModalOwner(g_mainWindow);
    return GetActiveWindow();
}

void Notify() {
    HWND w = g_notifyWindow;
    // SendMessageW returns only when the window has handled the message, so a slow handler delays
    // the box that follows.
    if (w) SendMessageW(w, WM_MESSAGE_NOTIFY, 0, 0);
}

int ShowBox(int id, const wchar_t* text, UINT type) {
    // DoMessageBox has no id parameter; it picks the id up from the thread state for its record. A
    // box shown by calling DoMessageBox directly therefore reports id 0.
    Thread().boxStringId = id;
    int r = DoMessageBox(text, type);
    Thread().boxStringId = 0;
    return r;
}

int VBox(int id, int flag, bool notify, UINT type, va_list* args) {
    // The flag is set before the notification, so the handler already finds it with
    // CheckMessageFlags. Both happen even when the program is unattended and DoMessageBox shows
    // nothing.
    g_messageFlags.fetch_or(flag);
    if (notify) Notify();
    wchar_t text[ORV_STRING_BUFFER_CHARS];
    FormatResource(id, args, text, ORV_STRING_BUFFER_CHARS);
    return ShowBox(id, text, type);
}

}  // namespace

// ---- private helpers -------------------------------------------------------

HINSTANCE OrvOwnInstance() { return (HINSTANCE)&__ImageBase; }
HINSTANCE OrvResourceModule() { return g_resourceModule ? g_resourceModule : OrvOwnInstance(); }
HWND OrvMainWindow() { return g_mainWindow; }
HWND OrvMessageWindow() { return g_messageWindow; }

// ---- library settings ------------------------------------------------------

HINSTANCE ORVAPI SetResourceModule(HINSTANCE module) {
    // The module in effect is returned, not the raw variable: when none was set the caller gets
    // OrvUtil's own instance. Passing that value back later restores the same lookup.
    HINSTANCE old = OrvResourceModule();
    g_resourceModule = module;
    return old;
}

HWND ORVAPI SetMainWindow(HWND window) {
    HWND old = g_mainWindow;
    g_mainWindow = window;
    return old;
}

HWND ORVAPI SetMessageWindow(HWND window) {
    HWND old = g_messageWindow;
    g_messageWindow = window;
    return old;
}

HWND ORVAPI SetNotifyWindow(HWND window) {
    HWND old = g_notifyWindow;
    g_notifyWindow = window;
    return old;
}

// The caption is copied, so the caller's buffer need not live on. Anything past 79 characters is
// cut, and NULL makes the title empty.
void ORVAPI SetMessageTitle(wchar_t* caption) { CopyCut(g_messageTitle, 80, caption); }

// ---- strings ---------------------------------------------------------------

wchar_t* ORVAPI GetResourceStringEx(int id, wchar_t* buf, int cch) {
    if (!buf) {
        // A NULL buf selects the thread's shared buffer and the caller's cch is ignored, which is
        // why GetResourceString can pass 0.
        buf = SharedBuffer();
        cch = ORV_STRING_BUFFER_CHARS;
    }
    if (cch <= 0) return buf;
    buf[0] = 0;
    // String ids are 16 bits wide. The range is checked first so that a negative or larger id is
    // reported as missing and does not load some other string through its low bits.
    if (id >= 0 && id <= 0xFFFF && LoadStringW(OrvResourceModule(), (UINT)id, buf, cch) > 0) return buf;
    // Never an empty text: name the missing id.
    wchar_t tmpl[ORV_STRING_BUFFER_CHARS];
    // The text for a missing id may be missing too, in a resource module that lacks it; the
    // built-in template then takes over. For id 70000 it gives "Invalid message number 70000!".
    if (LoadStringW(OrvResourceModule(), IDS_MISSING_STRING, tmpl, ORV_STRING_BUFFER_CHARS) <= 0)
        wcscpy(tmpl, L"Invalid message number %1!d!");
    DWORD_PTR args[1] = {(DWORD_PTR)(INT_PTR)id};
    FormatTemplate(tmpl, nullptr, args, buf, (size_t)cch);
    OrvLogError(L"%s\n", buf);
    return buf;
}

wchar_t* ORVAPI GetResourceString(int id) { return GetResourceStringEx(id, nullptr, 0); }

wchar_t* ORVCAPI GetFormattedResourceStringEx(int id, wchar_t* buf, int cch, ...) {
    if (!buf) {
        buf = SharedBuffer();
        cch = ORV_STRING_BUFFER_CHARS;
    }
    if (cch <= 0) return buf;
    va_list ap;
    va_start(ap, cch);
    FormatResource(id, &ap, buf, (size_t)cch);
    va_end(ap);
    return buf;
}

wchar_t* ORVCAPI GetFormattedResourceString(int id, ...) {
    // The result lasts until the next call on this thread that writes the shared buffer. Copy it
    // first if it has to outlive that.
    wchar_t* buf = SharedBuffer();
    va_list ap;
    va_start(ap, id);
    FormatResource(id, &ap, buf, ORV_STRING_BUFFER_CHARS);
    va_end(ap);
    return buf;
}

wchar_t* ORVAPI GetPackedResourceString(int id) {
    if (id != 0) {
        // Loading through the shared buffer clears packedListActive, so the flag can only be set
        // afterwards. Later calls with id 0 continue the list until another string function takes
        // the buffer; from then on they return NULL and do not read the overwritten text.
        GetResourceStringEx(id, nullptr, 0);
        Thread().packedListActive = true;
        return UnpackString(Thread().shared);
    }
    if (!Thread().packedListActive) return nullptr;
    return UnpackString(nullptr);
}

// ---- packed lists ----------------------------------------------------------

int ORVAPI PackString(wchar_t* list, wchar_t* item, int maxChars) {
    if (!list || !item) return 0;
    size_t used = wcslen(list);
    size_t need = wcslen(item) + 2;  // separator or terminator, and the NUL
    // maxChars counts the whole list with its NUL. Adding "CD" to "AB" needs 2 + 4 = 6, exactly
    // "AB|CD" and the NUL; a first item needs one character more than it fills. Checking used
    // before subtracting keeps the unsigned difference from wrapping.
    if (maxChars < 0 || (size_t)maxChars < used || (size_t)maxChars - used < need) return 0;
    if (used) list[used++] = L'|';
    wcscpy(list + used, item);
    return 1;
}

// Splits the list in place by writing a NUL over each separator, so it must be writable and stay
// alive while its items are used. "A|B" gives "A", then "B" for a NULL argument, then NULL. An
// empty item ends the list: "A||B" gives only "A".
wchar_t* ORVAPI UnpackString(wchar_t* list) {
    if (list) Thread().unpackCursor = list;
    wchar_t* item = Thread().unpackCursor;
    if (!item || !*item || *item == L'|') {
        Thread().unpackCursor = nullptr;
        return nullptr;
    }
    wchar_t* p = item;
    while (*p && *p != L'|') ++p;
    if (*p) *p++ = 0;
    Thread().unpackCursor = p;
    return item;
}

// ---- message boxes ---------------------------------------------------------

// The button a box answers with when nobody is there to press one: its
// default button.
int DefaultAnswer(UINT type) {
    static const int kButtons[][3] = {
        {IDOK, 0, 0},                        // MB_OK
        {IDOK, IDCANCEL, 0},                 // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},        // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},             // MB_YESNOCANCEL
        {IDYES, IDNO, 0},                    // MB_YESNO
        {IDRETRY, IDCANCEL, 0},              // MB_RETRYCANCEL
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind >= sizeof kButtons / sizeof kButtons[0]) return IDOK;
    // MB_DEFBUTTON2 is 0x100, so the shift gives index 1: with MB_YESNOCANCEL the answer is IDNO.
    // A default button the box does not have, such as the second of MB_OK, falls back to the
    // first.
    UINT index = (type & MB_DEFMASK) >> 8;
    int answer = index < 3 ? kButtons[kind][index] : 0;
    return answer ? answer : kButtons[kind][0];
}

void ORVAPI SetUnattended(int on) { g_unattended.store(on ? 1 : 0); }

int ORVAPI DoMessageBox(const wchar_t* text, UINT type) {
    if (!text) text = L"";
    if (g_unattended.load()) {
        OrvDiag(ORV_LEVEL_ERROR, L"Message not shown (no window): %s", text);
        return DefaultAnswer(type);
    }
    DisplaySplash(nullptr, 0);  // no box may hide behind the splash
    OrvLogDebug(L"MessageBox: \"%s\"", text);

    ORV_MSGBOX_RECORD box;
    box.nStringId = Thread().boxStringId;
    box.pszText = text;
    box.pszCaption = g_messageTitle;
    box.uType = type;
    box.hOwner = BoxOwner(type);

    // The previous value is kept and put back, so when a box opened from within another one
    // closes, IsInMessageBox still answers 1 for the outer box.
    LONG outer = g_inMessageBox.exchange(1);
    int result;
    ORV_TEST_HOOKS hooks;
    OrvGetTestHooks(&hooks);
    // A hook replaces the real box and its return value becomes the answer. The owner and id are
    // worked out beforehand, so the hook sees what the user would have been shown.
    if (hooks.messageBox)
        result = hooks.messageBox(&box, hooks.messageBoxUser);
    else {
        OrvKeysBefore keys;
        result = MessageBoxW(box.hOwner, text, g_messageTitle, type);
        keys.Restore();
    }
    g_inMessageBox.store(outer);
    return result;
}

int ORVCAPI ErrorMessage(int id, ...) {
    va_list ap;
    va_start(ap, id);
    int r = VBox(id, ORV_MSGFLAG_ERROR, true, MB_ICONEXCLAMATION, &ap);
    va_end(ap);
    return r;
}

int ORVCAPI IOErrorMessage(int id, ...) {
    DWORD error = GetLastError();  // before anything can change it
    wchar_t system[200] = L"";
    // System messages can contain inserts such as %1, and there are no arguments for them here;
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves them as plain text.
    FormatInto(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, LANG_USER_DEFAULT, nullptr,
               system, 200);

    g_messageFlags.fetch_or(ORV_MSGFLAG_IOERROR);
    Notify();
    // Room for the formatted message, the two line breaks and the system text with its NUL. The
    // unbounded wcscat calls below depend on this sum, so change the sizes together.
    wchar_t text[ORV_STRING_BUFFER_CHARS + 2 + 200];
    va_list ap;
    va_start(ap, id);
    FormatResource(id, &ap, text, ORV_STRING_BUFFER_CHARS);
    va_end(ap);
    wcscat(text, L"\n\n");
    wcscat(text, system);
    return ShowBox(id, text, MB_ICONEXCLAMATION);
}

int ORVCAPI Question(int id, ...) {
    va_list ap;
    va_start(ap, id);
    // No default button is given, so an unattended program gets IDYES.
    int r = VBox(id, ORV_MSGFLAG_QUESTION, false, MB_TASKMODAL | MB_ICONQUESTION | MB_YESNO, &ap);
    va_end(ap);
    return r;
}

int ORVCAPI Exclamation(int id, ...) {
    va_list ap;
    va_start(ap, id);
    int r = VBox(id, ORV_MSGFLAG_EXCLAMATION, false, MB_ICONEXCLAMATION, &ap);
    va_end(ap);
    return r;
}

int ORVCAPI ConfirmMessage(int id, ...) {
    va_list ap;
    va_start(ap, id);
    int r = VBox(id, ORV_MSGFLAG_EXCLAMATION, false, MB_ICONEXCLAMATION | MB_OKCANCEL, &ap);
    va_end(ap);
    return r;
}

int ORVCAPI InfoMessage(int id, ...) {
    va_list ap;
    va_start(ap, id);
    int r = VBox(id, ORV_MSGFLAG_INFO, false, MB_ICONINFORMATION, &ap);
    va_end(ap);
    return r;
}

int ORVAPI SpoolerErrorMessage(int notify, wchar_t* text) {
    if (notify) Notify();
    HWND saved = g_messageWindow;
    // The box is owned by the window with the focus in this thread; if there is none, BoxOwner
    // goes on to the main window. The text is shown as it stands, without formatting, and no
    // message flag is set.
    g_messageWindow = GetFocus();
    int r = ShowBox(0, text, MB_ICONEXCLAMATION);
    g_messageWindow = saved;
    return r;
}

// Flags accumulate over all boxes until ClearMessageFlags, so clear them before an operation whose
// messages are to be checked.
int ORVAPI CheckMessageFlags(int mask) { return mask & (int)g_messageFlags.load(); }
void ORVAPI ClearMessageFlags(void) { g_messageFlags.store(0); }
int ORVAPI IsInMessageBox(void) { return (int)g_inMessageBox.load(); }

// ---- diagnostics -------------------------------------------------------------

void OrvLogDebug(const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    OrvDiagV(ORV_LEVEL_DEBUG, format, ap);
    va_end(ap);
}
void OrvLogInfo(const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    OrvDiagV(ORV_LEVEL_INFO, format, ap);
    va_end(ap);
}
void OrvLogError(const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    OrvDiagV(ORV_LEVEL_ERROR, format, ap);
    va_end(ap);
}
void OrvLogFatal(const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    OrvDiagV(ORV_LEVEL_FATAL, format, ap);
    va_end(ap);
}
