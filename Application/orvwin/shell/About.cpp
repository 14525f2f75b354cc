/*
 * Runs the About box and the credits animation that plays inside it. AboutDlgProc fills the box
 * and calls StartCredits, which does not return until the credits end; meanwhile Wait pumps the
 * thread's messages, so AboutDlgProc is entered again from within its own call. g_running switches
 * it to a second mode in which closing merely sets g_stop and painting copies g_backBuffer.
 * CreditsCanvas draws each sprite step into that buffer and has it painted at once. The build time
 * stamp is worked out here too and is independent of the dialog.
 */
#include "About.h"

#include <cstdio>
#include <cstring>

#include "Orvwin.h"
#include "Sprites.h"
#include "orvutil.h"

namespace {

const DIALOG_TEXT kTexts[] = {{DT_CAPTION, IDS_ABOUT_TITLE},
                              {IDOK, IDS_BUTTON_OK},
                              {IDC_ABOUT_PRODUCT, IDS_ABOUT_DESIGNER},
                              {IDC_ABOUT_VERSION, IDS_ABOUT_VERSION_LABEL},
                              {IDC_ABOUT_COPYRIGHT, IDS_ABOUT_COPYRIGHT},
                              {IDC_ABOUT_WEB, IDS_ABOUT_WEB_SITE},
                              {IDC_ABOUT_CREDITS, IDS_ABOUT_CREDITS},
                              {0, 0}};

// The space after \x00A9 also ends the escape: a hex escape takes in as many hex digits as follow
// it.
const wchar_t kCopyright[] = L"Copyright \x00A9 1996-2009 Kaltrix Systems. All rights reserved.";

// The controls vanish in this order, one every 100 ms. The icon's placeholder is not among them,
// since the sprites start from its place.
const int kHidden[] = {
    IDC_ABOUT_LINE, IDC_ABOUT_PRODUCT, IDC_ABOUT_VERSION, IDC_ABOUT_EMPTY, IDC_ABOUT_COPYRIGHT, IDC_ABOUT_WEB,
    IDOK,           IDC_ABOUT_CREDITS};

// Set for the whole of StartCredits; it keeps a second run out and selects the mode of
// AboutDlgProc.
bool g_running = false;
// Asks the running credits to end. AboutDlgProc sets it on OK, Cancel, close or destroy, Wait sets
// it on a quit message, and StartCredits clears it for the next run.
bool g_stop = false;
orv::UniqueBitmap g_backBuffer;  // while the credits run

// The place of the icon control in client coordinates; an empty rectangle at 0,0 when the dialog
// has no such control. Mapping two points converts both corners of the rectangle.
RECT PlaceholderRect(HWND dialog) {
    RECT r = {};
    if (HWND icon = GetDlgItem(dialog, IDC_ABOUT_ICON)) {
        GetWindowRect(icon, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

// Declared ahead because CreditsCanvas::Wait calls it.
void Wait(HWND dialog, DWORD ms);

// The credits' sprite images (up to 10) and the back buffer they are drawn
// on; every draw is shown at once through the dialog's painting.
class CreditsCanvas : public SpriteCanvas {
public:
    explicit CreditsCanvas(HWND dialog) : dialog_(dialog) {}
    // Image 0: a copy of the back buffer as the credits found it.
    void KeepBackground() {
        RECT client;
        GetClientRect(dialog_, &client);
        images_[0] = Copy(g_backBuffer.get(), client.right, client.bottom, nullptr, 0, 0);
    }
    // A program bitmap over the dialog's face colour, pure blue transparent.
    bool LoadSprite(int index, const wchar_t* name) {
        // When the bitmap cannot be loaded, the slot keeps the image it had. The index is not
        // checked here, so it must lie in 0 to 9.
        orv::UniqueBitmap source(LoadBitmapW(GetModuleHandleW(nullptr), name));
        if (!source) return false;
        BITMAP bm = {};
        GetObjectW(source.get(), sizeof bm, &bm);
        images_[index] =
            Copy(source.get(), bm.bmWidth, bm.bmHeight, GetSysColorBrush(COLOR_3DFACE), RGB(0, 0, 255), true);
        return true;
    }
    HBITMAP Image(int index) const { return images_[index].get(); }
    void Draw(int image, int sx, int sy, int dx, int dy, int width, int height) override {
        // A step naming a number outside the slots, or a slot with no image, draws nothing.
        if (image < 0 || image >= kImages || !images_[image]) return;
        {
            // This block must close before UpdateWindow: painting selects g_backBuffer into a DC
            // of its own, and a bitmap can be selected into one DC at a time. The guards are
            // declared after the DCs, so the bitmaps are released before the DCs go.
            orv::WindowDC screen(dialog_);
            orv::UniqueDC to(CreateCompatibleDC(screen.get())), from(CreateCompatibleDC(screen.get()));
            orv::SelectGuard intoBack(to.get(), g_backBuffer.get()), fromImage(from.get(), images_[image].get());
            if (intoBack.ok() && fromImage.ok()) BitBlt(to.get(), dx, dy, width, height, from.get(), sx, sy, SRCCOPY);
        }
        InvalidateRect(dialog_, nullptr, FALSE);
        // Sends WM_PAINT straight away, and AboutDlgProc copies the buffer to the screen before
        // this returns.
        UpdateWindow(dialog_);
    }
    void Wait(int ms) override { ::Wait(dialog_, static_cast<DWORD>(ms)); }
    bool Stopped() override { return g_stop; }

private:
    static const int kImages = 10;
    orv::UniqueBitmap Copy(HBITMAP source, int w, int h, HBRUSH under, COLORREF clear, bool transparent = false) {
        // The copy is made compatible with the window's DC, because a bitmap compatible with a
        // fresh memory DC would be monochrome.
        orv::WindowDC screen(dialog_);
        orv::UniqueBitmap copy(CreateCompatibleBitmap(screen.get(), w, h));
        orv::UniqueDC to(CreateCompatibleDC(screen.get())), from(CreateCompatibleDC(screen.get()));
        orv::SelectGuard intoCopy(to.get(), copy.get()), fromSource(from.get(), source);
        if (!intoCopy.ok() || !fromSource.ok()) return copy;
        RECT all = {0, 0, w, h};
        // The brush has to go on first: TransparentBlt leaves the pixels of the clear colour
        // untouched, and the brush's colour shows through there.
        if (under) FillRect(to.get(), &all, under);
        if (transparent)
            TransparentBlt(to.get(), 0, 0, w, h, from.get(), 0, 0, w, h, clear);
        else
            BitBlt(to.get(), 0, 0, w, h, from.get(), 0, 0, SRCCOPY);
        return copy;
    }
    HWND dialog_;
    orv::UniqueBitmap images_[kImages];
};

// A sprite flies from the icon's place across (dx per step) or down (dy per
// step); the second track waits for it and then puts the background back
// over its whole path.
void SpriteShow(CreditsCanvas& canvas, int image, int w, int h, int dx, int dy, int steps, POINT from) {
    // The area the sprite sweeps, its own size included: 64 wide with 93 steps of 3 gives 64 + 279
    // = 343.
    const int16_t pathW = static_cast<int16_t>(w + dx * steps), pathH = static_cast<int16_t>(h + dy * steps);
    const SpriteStep fly[] = {{0, 0, static_cast<int16_t>(dx), static_cast<int16_t>(dy), 15,
                               static_cast<int16_t>(image), 0, static_cast<int16_t>(steps)},
                              {0, 0, 0, 0, 0, 0, 0, 0}};
    // The first row lasts as many steps as the flight, which holds the restoring back until the
    // sprite has arrived.
    const SpriteStep restore[] = {{0, 0, 0, 0, 0, SPRITE_END_TURN, 0, static_cast<int16_t>(steps)},
                                  {0, 0, 0, 0, 0, CREDIT_IMG_BACKGROUND, 0, 1},
                                  {0, 0, 0, 0, 0, 0, 0, 0}};
    const int16_t x = static_cast<int16_t>(from.x), y = static_cast<int16_t>(from.y);
    // The background image has the size of the client, so the restoring track uses x, y both as
    // source and as destination.
    RunSprites({{0, 0, 0, 0, x, y, static_cast<int16_t>(w), static_cast<int16_t>(h)}, fly},
               {{x, y, 0, 0, x, y, pathW, pathH}, restore}, canvas);
}

// One credits entry: its texts are drawn on a fresh strip, on the left
// card (two texts) or the right one (one text, in the right box); the card
// then rises into its place (MakeCreditScript).
void CreditEntry(CreditsCanvas& canvas, int index, const RECT& client) {
    const CreditLine& c = CreditLines()[index];
    // Loaded anew for each entry, so that the texts of the entry before are gone from the strip.
    canvas.LoadSprite(CREDIT_IMG_STRIP, L"CREDITS");
    const int16_t card = c.second[0] ? 0 : CREDIT_CARD_WIDTH;
    {
        // The block releases the strip from this DC before RunSprites, whose drawing selects the
        // same bitmap into another one.
        orv::UniqueDC dc(CreateCompatibleDC(nullptr));
        orv::UniqueFont font(CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                         GetResourceString(IDS_DEFAULT_FACE)));
        orv::SelectGuard onStrip(dc.get(), canvas.Image(CREDIT_IMG_STRIP)), inFont(dc.get(), font.get());
        SetBkMode(dc.get(), TRANSPARENT);
        // Two boxes of 135 by 11 pixels, counted from the left edge of the chosen card. The font's
        // characters are 12 pixels high, so DT_NOCLIP keeps them from being cut off.
        RECT left = {card + 7, 6, card + 142, 17}, right = {card + 151, 6, card + 286, 17};
        if (onStrip.ok()) {
            DrawTextW(dc.get(), c.first, -1, c.second[0] ? &left : &right, DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
            if (c.second[0]) DrawTextW(dc.get(), c.second, -1, &right, DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
        }
    }
    const CreditScript script = MakeCreditScript(CreditLines(), index, card, client.bottom);
    RunSprites({script.cardStart, script.card.data()}, {script.markerStart, script.marker.data()}, canvas);
}

// Waits in slices of 50 ms so that a stop takes effect soon. The time is rounded up to whole
// slices: 15 ms sleeps 50 and 120 ms sleeps 150, while 0 returns without handling messages. Once
// g_stop is set, later waits return at once.
void Wait(HWND dialog, DWORD ms) {
    for (DWORD waited = 0; waited < ms && !g_stop; waited += 50)
        if (!PumpMessagesWhileSleeping(dialog, 50)) g_stop = true;
}

}  // namespace

// Built on the first call and kept in a static buffer, which the caller must not free. The date
// and time are those at which this source file was compiled, so a build that leaves it alone keeps
// the old stamp.
const wchar_t* GetBuildTimeStamp() {
    static wchar_t stamp[32];
    if (!stamp[0]) {
        // __DATE__ is "Jun  3 2009"; the weekday is worked out from it.
        static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
        char mon[4] = {};
        int day = 0, year = 0;
        sscanf(__DATE__, "%3s %d %d", mon, &day, &year);
        // The offset in the list gives the month: "Jun" stands at 15, and 15 / 3 + 1 = 6.
        int month = static_cast<int>((strstr(months, mon) - months) / 3) + 1;
        SYSTEMTIME st = {};
        st.wYear = static_cast<WORD>(year);
        st.wMonth = static_cast<WORD>(month);
        st.wDay = static_cast<WORD>(day);
        FILETIME ft;
        // The way to FILETIME ignores the weekday and the way back fills it in.
        SystemTimeToFileTime(&st, &ft);
        FileTimeToSystemTime(&ft, &st);
        static const wchar_t* days[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
        // At most 31 characters are written, so the last element of the static buffer stays zero
        // and ends the text. %S takes a narrow string in this wide format.
        _snwprintf(stamp, 31, L"%s %.3S %2d %S %d", days[st.wDayOfWeek % 7], mon, day, __TIME__, year);
    }
    return stamp;
}

BOOL AboutStartup() { return TRUE; }
void AboutShutdown() {}

// Every message of the thread is dispatched, not only the dialog's: a DDE
// client that calls meanwhile is answered (refused as busy) at once.
bool PumpMessagesWhileSleeping(HWND window, DWORD ms) {
    Sleep(ms);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // PeekMessage has removed the quit message; posting it again lets the outer message
            // loop end too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        // No dialog manager reads the keys meanwhile: Esc and Enter are made
        // the dialog's Cancel and OK here, as it would make them.
        const bool ours = msg.hwnd == window || IsChild(window, msg.hwnd);
        if (ours && msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN)) {
            SendMessageW(window, WM_COMMAND, msg.wParam == VK_ESCAPE ? IDCANCEL : IDOK, 0);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

// Runs in stages: hide the controls, paint the empty background, fly the sprites, raise the
// entries, show the controls again. A stop skips what is left of the show, but the controls come
// back and g_running is cleared on that path as well.
void StartCredits(HWND dialog) {
    if (g_running) return;
    g_running = true;
    g_stop = false;
    RECT client;
    GetClientRect(dialog, &client);
    for (int id : kHidden) {
        ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        Wait(dialog, 100);
    }
    Wait(dialog, 1000);
    SetFocus(dialog);
    {
        orv::WindowDC screen(dialog);
        // From here until the reset, WM_PAINT is answered from this buffer. No messages are pumped
        // before it has been filled below.
        g_backBuffer.reset(CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
    }
    {
        // The client as it stands with the controls hidden: the face and the icon.
        orv::UniqueDC to(CreateCompatibleDC(nullptr));
        orv::SelectGuard onBack(to.get(), g_backBuffer.get());
        FillRect(to.get(), &client, GetSysColorBrush(COLOR_3DFACE));
        RECT icon = PlaceholderRect(dialog);
        // A shared icon from LoadIcon: the system keeps it.
        if (HICON i = LoadIconW(GetModuleHandleW(nullptr), L"ICON_ABOUT")) DrawIcon(to.get(), icon.left, icon.top, i);
    }
    {
        CreditsCanvas canvas(dialog);
        // Has to come before the first sprite is drawn, or the sprite would be part of the
        // background that is put back.
        canvas.KeepBackground();
        canvas.LoadSprite(CREDIT_IMG_SC1, L"SC1");
        canvas.LoadSprite(CREDIT_IMG_SC2, L"SC2");
        canvas.LoadSprite(CREDIT_IMG_SC3, L"SC3");
        canvas.LoadSprite(CREDIT_IMG_SC4, L"SC4");
        RECT icon = PlaceholderRect(dialog);
        POINT from = {icon.left, icon.top};
        for (int i = 0; i < 2 && !g_stop; ++i) {
            // As many steps of 3 as bring the 64-pixel sprite to the right edge: with a client 364
            // wide and the icon at 20, 280 / 3 = 93 steps, ending at 363.
            SpriteShow(canvas, CREDIT_IMG_SC1, 64, 32, 3, 0, (client.right - icon.left - 64) / 3, from);
            Wait(dialog, 1000);
        }
        if (!g_stop) {
            SpriteShow(canvas, CREDIT_IMG_SC2, 32, 64, 0, 2, (client.bottom - icon.top - 64) / 2, from);
            Wait(dialog, 1000);
        }
        // An entry with an empty first text ends the list.
        for (int i = 0; CreditLines()[i].first[0] && !g_stop; ++i) CreditEntry(canvas, i, client);
        Wait(dialog, 2000);
    }
    g_backBuffer.reset();
    // After a full run OK appears alone for two seconds. g_running is still set, so pressing it
    // then cuts this wait short and leaves the box open.
    if (!g_stop) {
        ShowWindow(GetDlgItem(dialog, IDOK), SW_SHOW);
        SetForegroundWindow(GetDlgItem(dialog, IDOK));
        Wait(dialog, 2000);
    }
    // IDC_ABOUT_EMPTY is hidden at the start and stays hidden.
    for (int id : kHidden)
        if (id != IDC_ABOUT_EMPTY) ShowWindow(GetDlgItem(dialog, id), SW_SHOW);
    InvalidateRect(dialog, nullptr, TRUE);
    ORV_DEBUG(L"Exiting About thread\n");
    // Cleared last; the repaint asked for above arrives after this and is handled by the normal
    // branch, which draws the icon.
    g_running = false;
}

// While the credits run, OK, Cancel and close end the credits and not the box, so a user pressing
// Esc needs a second press to leave. Other messages except painting go to the default handling,
// which is why the credits button and the Ctrl click do nothing then.
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_running) {
        if ((message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) || message == WM_CLOSE ||
            message == WM_DESTROY) {
            g_stop = true;
            ORV_DEBUG(L"fTerminate set TRUE\n");
            return TRUE;
        }
        if (message == WM_PAINT && g_backBuffer) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(dialog, &ps);
            {
                orv::UniqueDC mem(CreateCompatibleDC(dc));
                orv::SelectGuard fromBack(mem.get(), g_backBuffer.get());
                RECT client;
                GetClientRect(dialog, &client);
                if (fromBack.ok()) BitBlt(dc, 0, 0, client.right, client.bottom, mem.get(), 0, 0, SRCCOPY);
            }
            EndPaint(dialog, &ps);
            return TRUE;
        }
        return FALSE;
    }
    switch (message) {
        case WM_INITDIALOG: {
            InitDialogBox(dialog);
            SetDialogText(dialog, kTexts);
            // These come after SetDialogText because its table names the same controls, and the
            // later text is the one that stays.
            SetDlgItemTextW(dialog, IDC_ABOUT_PRODUCT, GetResourceString(IDS_ABOUT_PRODUCT));
            SetDlgItemTextW(dialog, IDC_ABOUT_COPYRIGHT, kCopyright);
            SetDlgItemTextW(dialog, IDC_ABOUT_WEB, ORVWIN_WEB_ADDRESS);
            ShowWindow(GetDlgItem(dialog, IDC_ABOUT_CREDITS), SW_SHOW);
            SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, GetFormattedResourceString(IDS_ABOUT_VERSION, ORVWIN_VERSION));
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_ABOUT_CREDITS) {
                // Returns when the credits are over; messages that arrive meanwhile are handled by
                // the branch at the top.
                StartCredits(dialog);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE: EndDialog(dialog, 0); return TRUE;
        case WM_LBUTTONUP:
            // A Ctrl click on the icon starts the credits by posting the button's command. The
            // coordinates are cast to short because they are signed.
            if (wParam & MK_CONTROL) {
                POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                RECT r = PlaceholderRect(dialog);
                if (PtInRect(&r, p)) PostMessageW(dialog, WM_COMMAND, IDC_ABOUT_CREDITS, 0);
            }
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(dialog, &ps);
            RECT r = PlaceholderRect(dialog);
            if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"ICON_ABOUT")) DrawIcon(dc, r.left, r.top, icon);
            EndPaint(dialog, &ps);
            return TRUE;
        }
    }
    return FALSE;
}
