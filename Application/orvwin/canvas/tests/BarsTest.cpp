// The toolbar class, the status bar and the typed sizes of the text-edit
// toolbar in process, on windows of the test's own.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DocumentShell.h"
#include "EditBar.h"
#include "FormatButtons.h"
#include "Label.h"
#include "LabelObject.h"
#include "LangResources.h"
#include "OrvBoxRecorder.h"
#include "OrvTest.h"
#include "StatusBar.h"
#include "Toolbars.h"
#include "orvutil.h"

namespace {

// Tests the toolbars, the status bar and the text-edit bar's size and typeface helpers in process.
// A stub site stands in for the main window: it keeps the current label, the chosen tool and the
// cancel count in plain fields, so a test sets the state, sends a command and reads the result
// back. The fixture adds a real frame window and the language module that texts and bitmaps load
// from. Bars are created on that frame and mostly checked by asking the controls themselves
// through messages, so what counts is what the control holds.
class TestSite : public ToolbarSite {
public:
    ShellServices& Shell() override { return shell; }
    Label* CurrentLabel() override { return label; }
    HINSTANCE LanguageModule() override { return language; }
    HBRUSH ButtonFaceBrush() override { return GetSysColorBrush(COLOR_BTNFACE); }
    int InsertTool() override { return tool; }
    void SetInsertTool(int kind) override { tool = kind; }
    // Counted apart from SetInsertTool, because both can leave the tool at 0 and a test must tell
    // a cancel from choosing kind 0.
    void CancelInsertTool() override {
        tool = 0;
        ++cancels;
    }
    // 1 lets the New Label command go on; the Refusing site further down answers 0 to stop it.
    int QuerySaveLabel() override { return 1; }
    void ShowContactSheet(Label*) override {}
    bool ApplyFormat(Label*, const wchar_t*) override { return false; }
    bool ChooseFormat() override { return false; }
    bool FillLabelTypes(HWND, int, int) override { return true; }
    void PrintLabel(Label*, int) override {}
    FormatButtons& Formats() override { return formats; }

    DocumentShell shell;
    FormatButtons formats;
    // Not owned. A test that sets it owns the label and sets it back to null before that label
    // goes, since the site lives longer than the test body.
    Label* label = nullptr;
    HINSTANCE language = nullptr;
    int tool = 0;
    int cancels = 0;
};

// A top-level window of this thread, the site and the language module.
class Bars : public ::testing::Test {
protected:
    // Runs once for the suite, as the window class stays registered for the whole process and a
    // second registration of the same name would fail.
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BarsTestFrame";
        RegisterClassW(&wc);
    }
    void SetUp() override {
        // Mapped as a data file: its resources can be loaded, but none of its code runs.
        site_.language =
            LoadLibraryExW((orvtest::ProgramDir() + L"ORV32ENU.DLL").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, site_.language);
        // The call hands back the module used until now; TearDown needs it to restore the
        // process-wide setting for other tests.
        before_ = SetResourceModule(site_.language);
        // Created without WS_VISIBLE, so nothing appears on the screen; sizes, child windows and
        // messages work all the same.
        frame_ = CreateWindowW(L"BarsTestFrame", L"bars", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 400,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, frame_);
    }
    // The order matters: the status bar goes before its parent window, and the resource module is
    // put back before the library it points into is unloaded.
    void TearDown() override {
        status_.Destroy();
        DestroyWindow(frame_);
        SetResourceModule(before_);
        FreeLibrary(site_.language);
    }
    // An off-screen label with a frame in slot 0 and a bar code in slot 1,
    // the site's current label.
    std::unique_ptr<Label> FrameAndBarcodeLabel() {
        LABEL_DATA type = MakeType(100, 50, 96, 46, 2, 2, 0, 0);
        std::unique_ptr<Label> label(new Label(&site_.shell, &type, false));
        label->Clear(false);
        // Null when either object cannot be added, so a test must check the result before using
        // the label.
        if (!label->AddObject(OBJ_FRAME, nullptr) || !label->AddObject(OBJ_BARCODE, nullptr)) return nullptr;
        site_.label = label.get();
        return label;
    }

    // SB_GETTEXTW takes no buffer size, so the length is asked first: up to 255 characters fit
    // with the terminator, and a longer text comes back empty.
    std::wstring PartText(int part) {
        HWND bar = status_.Window();
        wchar_t text[256] = {};
        LRESULT n = SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0);
        if (LOWORD(n) < 256) SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Unlike the text query, this message carries the buffer size in its high word, so no length
    // check is needed first.
    std::wstring PartTip(int part) {
        wchar_t text[256] = {};
        SendMessageW(status_.Window(), SB_GETTIPTEXTW, MAKEWPARAM(part, 256), reinterpret_cast<LPARAM>(text));
        return text;
    }
    HICON PartIcon(int part) { return reinterpret_cast<HICON>(SendMessageW(status_.Window(), SB_GETICON, part, 0)); }

    // Declared before the two bars because both are constructed from it; members are destroyed in
    // reverse, so the site also outlives them.
    TestSite site_;
    MainToolbars toolbars_{site_, nullptr};
    StatusBar status_{site_};
    HWND frame_ = nullptr;
    HINSTANCE before_ = nullptr;
};

// Each row goes through ReadSizeText, then LimitTypedSize with the remembered size 12. The range
// is 2 to 300: 400 becomes 300 and 1 becomes 2, both with a beep. Zero or an empty text gives 12
// back, also with a beep, while -5 counts as too small and becomes 2. "72pt" reads as 72 without a
// beep.
TEST(EditBarSizes, TypedSizesAreLimitedAndZeroRestores) {
    const struct {
        const wchar_t* typed;
        int remembered, expected;
        bool beep;
    } cases[] = {
        {L"400", 12, 300, true}, {L"300", 12, 300, false}, {L"1", 12, 2, true},
        {L"2", 12, 2, false},    {L"0", 12, 12, true},     {L"", 12, 12, true},
        {L"14", 12, 14, false},  {L"  -5", 12, 2, true},   {L"72pt", 12, 72, false},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so a beep from the row before cannot pass for this one's.
        bool beep = false;
        EXPECT_EQ(c.expected, LimitTypedSize(ReadSizeText(c.typed), c.remembered, &beep)) << c.typed;
        EXPECT_EQ(c.beep, beep) << c.typed;
    }
}

TEST(EditBarTypefaces, OnlyTrueTypeFamiliesWithEveryFace) {
    HDC screen = GetDC(nullptr);
    std::vector<TypefaceFamily> families;
    ASSERT_TRUE(BuildTypefaceTable(screen, &families));
    // What the system lists, by font type, read with the extended enumeration.
    struct Seen {
        std::vector<std::wstring> trueType, other;
    } seen;
    LOGFONTW all = {};
    // With DEFAULT_CHARSET and an empty face name the enumeration covers all fonts in all
    // character sets, so one name may be listed several times; the searches below don't mind.
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(
        screen, &all,
        [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM user) -> int {
            // The callback is a plain function pointer and can capture nothing, so the lists
            // travel through the LPARAM. Returning 1 keeps the enumeration going.
            auto* s = reinterpret_cast<Seen*>(user);
            (type & TRUETYPE_FONTTYPE ? s->trueType : s->other).push_back(lf->lfFaceName);
            return 1;
        },
        reinterpret_cast<LPARAM>(&seen), 0);
    ReleaseDC(nullptr, screen);
    ASSERT_FALSE(families.empty());
    for (const TypefaceFamily& f : families) {
        ASSERT_FALSE(f.faces.empty());
        // A replaced family (Arial under Wine) names its replacement's faces.
        for (const EDIT_FONT& face : f.faces) {
            const std::wstring name = face.face;
            EXPECT_NE(seen.trueType.end(), std::find(seen.trueType.begin(), seen.trueType.end(), name)) << name;
            EXPECT_EQ(0u, face.pointSize);
            EXPECT_EQ(0u, face.style);
        }
    }
    for (const std::wstring& raster : seen.other) {
        // A name listed both as TrueType and as another type may rightly be in the table, so only
        // names without any TrueType entry are checked.
        if (std::find(seen.trueType.begin(), seen.trueType.end(), raster) != seen.trueType.end()) continue;
        for (const TypefaceFamily& f : families) EXPECT_NE(raster, f.faces.front().face);
    }
}

TEST_F(Bars, HoldersSharingAClassReachTheirOwnProcedures) {
    // Static because the window procedures below are lambdas without captures, which is what lets
    // them convert to a WNDPROC. They are reset by hand in case the test runs again in the same
    // process.
    static int first = 0, second = 0;
    first = second = 0;
    // The Toolbar page's and the Save Format wizard's buttons.
    ToolbarDescriptor a = *FormatPickerDescriptor();
    ToolbarDescriptor b = a;
    b.x = 100;
    ToolbarHolder one(&a, &site_), two(&b, &site_);
    ASSERT_EQ(1, one.Create(frame_, [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 7) ++first;
        return DefWindowProcW(w, m, wp, lp);
    }));
    ASSERT_EQ(1, two.Create(frame_, [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 7) ++second;
        return DefWindowProcW(w, m, wp, lp);
    }));
    // One message to the first and two to the second: swapped procedures would count 2 and 1, and
    // a shared one would collect all three.
    SendMessageW(one.Container(), WM_USER + 7, 0, 0);
    SendMessageW(two.Container(), WM_USER + 7, 0, 0);
    SendMessageW(two.Container(), WM_USER + 7, 0, 0);
    EXPECT_EQ(1, first);
    EXPECT_EQ(2, second);
    // The image count comes from the bitmap's width once.
    EXPECT_GT(a.imageCount, 1);
    EXPECT_EQ(a.imageCount, b.imageCount);
    EXPECT_NE(nullptr, one.Tooltip());

    // The table's icons on such buttons; a group of which one is down.
    FORMATBUTTONTABLE& t = site_.formats.Table();
    std::memset(&t, 0, sizeof t);
    // Slot 1 is button 5062, counting from 5061. The image expected below, 5, is the low word of
    // the value stored here; the cleared slot 0 shows image 0.
    EXPECT_TRUE(SetFormatButton(t, 1, L"Shipping", 0x00020005));
    site_.formats.ShowIcons(two.Toolbar());
    EXPECT_EQ(5, SendMessageW(two.Toolbar(), TB_GETBITMAP, 5062, 0));
    EXPECT_EQ(0, SendMessageW(two.Toolbar(), TB_GETBITMAP, 5061, 0));
    SendMessageW(two.Toolbar(), TB_CHECKBUTTON, 5063, TRUE);
    SendMessageW(two.Toolbar(), TB_CHECKBUTTON, 5065, TRUE);
    EXPECT_FALSE(SendMessageW(two.Toolbar(), TB_ISBUTTONCHECKED, 5063, 0));
    std::memset(&t, 0, sizeof t);
}

// Making and dropping a bar leaves no bitmap behind: the images the holder
// hands its toolbar by handle go with the holder.
TEST_F(Bars, AHolderFreesItsButtonImages) {
    HBITMAP images = nullptr;
    {
        ToolbarDescriptor d = *FormatPickerDescriptor();
        ToolbarHolder holder(&d, &site_);
        ASSERT_EQ(1, holder.Create(frame_, DefWindowProcW));
        images = holder.ButtonBitmap();
        ASSERT_EQ(static_cast<DWORD>(OBJ_BITMAP), GetObjectType(images));
    }
    // GetObjectType returns 0 for a handle that is no longer valid. The same handle was a live
    // bitmap inside the block, so the holder's destructor must have deleted it.
    EXPECT_EQ(0u, GetObjectType(images));
}

TEST_F(Bars, TheFirstLayoutRequestOnlyArmsTheNext) {
    TBBUTTON buttons[] = {{0, 5061, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0}};
    ToolbarDescriptor d = ToolbarDescriptor(L"BarsTestStretch", IDC_TOOLS_BAR, buttons)
                              .Bitmap(IDB_TOOLS, 22, 20)
                              .ButtonSize(36, 28)
                              .At(10, 0)
                              .Height(42);
    ToolbarHolder holder(&d, &site_);
    ASSERT_EQ(1, holder.Create(frame_, DefWindowProcW));
    RECT client;
    GetClientRect(frame_, &client);
    // Measures the window anew at each call, so one lambda serves before and after each layout.
    auto width = [&] {
        RECT r;
        GetWindowRect(holder.Container(), &r);
        return r.right - r.left;
    };
    // The bar runs from x = 10 to one pixel past the client's right edge: a client 600 wide gives
    // 600 - 10 + 1 = 591.
    EXPECT_EQ(client.right - 10 + 1, width());
    // The frame's procedure is DefWindowProcW, which passes no resize on to the bar; only the
    // explicit Layout calls below can change its width.
    SetWindowPos(frame_, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(frame_, &client);
    holder.Layout();
    EXPECT_NE(client.right - 10 + 1, width());
    // The client size is the same as at the call before, so it is the second request itself that
    // brings the new width.
    holder.Layout();
    EXPECT_EQ(client.right - 10 + 1, width());
}

// Loads one bitmap twice, plain and through LoadButtonBitmap, and compares them pixel by pixel.
// COLOR_WINDOW is passed as the replacement, so the result must follow the colour asked for.
TEST_F(Bars, ButtonBitmapsShowTheButtonFaceForPurple) {
    HBITMAP original = LoadBitmapW(site_.language, MAKEINTRESOURCEW(IDB_FORMATS));
    HBITMAP made = LoadButtonBitmap(site_.language, IDB_FORMATS, COLOR_WINDOW);
    ASSERT_NE(nullptr, original);
    ASSERT_NE(nullptr, made);
    HDC screen = GetDC(nullptr);
    HDC a = CreateCompatibleDC(screen), b = CreateCompatibleDC(screen);
    HGDIOBJ oa = SelectObject(a, original), ob = SelectObject(b, made);
    BITMAP bm;
    GetObjectW(original, sizeof bm, &bm);
    int purple = 0, kept = 0;
    for (int y = 0; y < bm.bmHeight; ++y) {
        for (int x = 0; x < bm.bmWidth; ++x) {
            COLORREF was = GetPixel(a, x, y), now = GetPixel(b, x, y);
            if (was == RGB(128, 0, 128)) {
                ++purple;
                EXPECT_EQ(GetSysColor(COLOR_WINDOW), now) << x << "," << y;
            } else if (was == now) {
                // Pixels of other colours are only counted: one that changed is no failure, but at
                // least one must have come through as it was.
                ++kept;
            }
        }
    }
    EXPECT_GT(purple, 0);
    EXPECT_GT(kept, 0);
    // The old bitmaps go back in first, since a bitmap still selected into a device context cannot
    // be deleted.
    SelectObject(a, oa);
    SelectObject(b, ob);
    DeleteDC(a);
    DeleteDC(b);
    ReleaseDC(nullptr, screen);
    DeleteObject(original);
    DeleteObject(made);
}

TEST_F(Bars, FormatButtonTipsAreTheTableNamesAndOthersTheirText) {
    FORMATBUTTONTABLE& t = site_.formats.Table();
    std::memset(&t, 0, sizeof t);
    EXPECT_TRUE(SetFormatButton(t, 2, L"Shipping", 4));
    ToolbarTips tips;
    // Builds the tooltip's request by hand, so no tooltip window is needed. The text is copied at
    // once, as the pointer may lead into a buffer the next request reuses.
    auto tip = [&](int id) {
        NMTTDISPINFOW info = {};
        info.hdr.code = TTN_GETDISPINFOW;
        info.hdr.idFrom = static_cast<UINT_PTR>(id);
        tips.OnNotify(&t, frame_, 0, &info.hdr);
        // A null pointer gets a text of its own, because an empty format button is expected to
        // answer with an empty string, not with none.
        return std::wstring(info.lpszText ? info.lpszText : L"(null)");
    };
    EXPECT_EQ(L"Shipping", tip(5063));
    EXPECT_EQ(L"", tip(5061));
    EXPECT_EQ(L"Print", tip(5021));
    EXPECT_EQ(L"More formats", tip(5079));
    std::memset(&t, 0, sizeof t);
}

// Each pair is checked in both directions. Kind 0 belongs to button 5027, so an id without a tool
// has to give -1 and not 0.
TEST(ToolButtons, ButtonsAndInsertionToolsMatch) {
    const int pairs[][2] = {{5027, 0},           {5041, OBJ_FORMAT_TEXT}, {5042, OBJ_ADDRESS_TEXT},
                            {5043, OBJ_PICTURE}, {5044, OBJ_BARCODE},     {5046, OBJ_RETURN_ADDRESS},
                            {5048, OBJ_FRAME}};
    for (const auto& p : pairs) {
        EXPECT_EQ(p[1], ToolKindOfButton(p[0]));
        EXPECT_EQ(p[0], ToolButtonOfKind(p[1]));
    }
    for (int other : {5028, 5045, 5047, 5024, 400}) EXPECT_EQ(-1, ToolKindOfButton(other)) << other;
}

TEST_F(Bars, PressingTheActiveToolAgainReturnsToThePointer) {
    toolbars_.OnToolsCommand(ID_TOOL_BARCODE);
    EXPECT_EQ(OBJ_BARCODE, site_.tool);
    EXPECT_EQ(0, site_.cancels);
    toolbars_.OnToolsCommand(ID_TOOL_BARCODE);
    EXPECT_EQ(0, site_.tool);
    EXPECT_EQ(1, site_.cancels);
    toolbars_.OnToolsCommand(ID_TOOL_BARCODE + 1);  // in the range, no tool
    // Had the -1 of an id without a tool been passed on as a kind, it would show here.
    EXPECT_EQ(0, site_.tool);
}

TEST_F(Bars, NewLabelAsksFirstThenClearsToTheAddressText) {
    std::unique_ptr<Label> owned = FrameAndBarcodeLabel();
    ASSERT_TRUE(owned);
    Label& label = *owned;
    struct Refusing : TestSite {
        int QuerySaveLabel() override { return 0; }
    };
    {
        Refusing refusing;
        refusing.label = &label;
        refusing.language = site_.language;
        // The toolbars are a temporary that ends with this statement, before the refusing site it
        // was built on.
        MainToolbars(refusing, nullptr).OnToolsCommand(ID_TOOL_NEW_LABEL);
    }
    EXPECT_EQ(2, label.ObjectCount());
    toolbars_.OnToolsCommand(ID_TOOL_NEW_LABEL);
    ASSERT_EQ(1, label.ObjectCount());
    EXPECT_EQ(OBJ_ADDRESS_TEXT, label.At(0)->Kind());
    // The label dies with the test body, while TearDown and the fixture's members still come after
    // it.
    site_.label = nullptr;
}

// The handlers return 0 for an id that is not theirs and 1 for one they took. The ids tried for
// the format buttons are the one just before the first and the one just past the last.
TEST_F(Bars, PrintAndFormatsTakeOnlyTheirIds) {
    EXPECT_EQ(0, toolbars_.OnPrintCommand(ID_TOOL_CONTACT));
    EXPECT_EQ(0, toolbars_.OnFormatsCommand(FORMAT_BUTTON_FIRST - 1));
    EXPECT_EQ(0, toolbars_.OnFormatsCommand(FORMAT_BUTTON_FIRST + FORMAT_BUTTON_COUNT));
    // An empty button applies nothing and stays inactive.
    std::memset(&site_.formats.Table(), 0, sizeof(FORMATBUTTONTABLE));
    EXPECT_EQ(1, toolbars_.OnFormatsCommand(FORMAT_BUTTON_FIRST));
    EXPECT_EQ(0, toolbars_.ActiveFormatButton());
}

TEST_F(Bars, StatusPartsShowTheEditorsNoticeAndMode) {
    ASSERT_EQ(1, status_.Create(frame_));
    status_.Resize(640, 360);
    // Right edges at a width of 640: the first two are fixed at 40 and 150, the next two are
    // counted from the right, 560 and 600, so only part 2 grows with the window.
    int edges[5] = {};
    ASSERT_EQ(5, SendMessageW(status_.Window(), SB_GETPARTS, 5, reinterpret_cast<LPARAM>(edges)));
    EXPECT_EQ(40, edges[0]);
    EXPECT_EQ(150, edges[1]);
    EXPECT_EQ(640 - 80, edges[2]);
    EXPECT_EQ(640 - 40, edges[3]);

    status_.SetPart(STATUS_PART_MODE, L"INS");
    EXPECT_EQ(L"INS", PartText(4));
    // The same text again sends nothing: what the part shows now stays.
    SendMessageW(status_.Window(), SB_SETTEXTW, 4, reinterpret_cast<LPARAM>(L"other"));
    status_.SetPart(STATUS_PART_MODE, L"INS");
    EXPECT_EQ(L"other", PartText(4));
    status_.SetPart(STATUS_PART_MODE, L"OVR");
    EXPECT_EQ(L"OVR", PartText(4));

    // The notice part shows an icon and keeps the text as its tooltip; an empty text takes the
    // icon away.
    status_.SetPart(STATUS_PART_NOTICE, L"The text was shrunk to fit the label.");
    EXPECT_NE(nullptr, PartIcon(3));
    EXPECT_EQ(L"The text was shrunk to fit the label.", PartTip(3));
    status_.SetPart(STATUS_PART_NOTICE, L"");
    EXPECT_EQ(nullptr, PartIcon(3));

    // Parts 1 and 2 are windows; nothing is written there.
    status_.SetPart(2, L"label type");
    status_.SetPart(1, L"web");
    EXPECT_EQ(L"", PartText(2));
    EXPECT_EQ(L"", PartText(1));
}

TEST_F(Bars, ObjectIconShowsTheKindAndChangesOnlyWhenItDiffers) {
    ASSERT_EQ(1, status_.Create(frame_));
    status_.Resize(640, 360);
    ASSERT_NE(nullptr, status_.ObjectKindIcon(OBJ_FRAME));
    // The two icons must differ, or the comparisons below could not tell a change of kind from
    // none.
    ASSERT_NE(status_.ObjectKindIcon(OBJ_FRAME), status_.ObjectKindIcon(OBJ_BARCODE));
    for (int kind : {0, 5, 7, 9}) EXPECT_EQ(nullptr, status_.ObjectKindIcon(kind));

    status_.ShowObjectKind(OBJ_FRAME);
    EXPECT_EQ(status_.ObjectKindIcon(OBJ_FRAME), PartIcon(0));
    // The same icon again sends nothing.
    SendMessageW(status_.Window(), SB_SETICON, 0, 0);
    status_.ShowObjectKind(OBJ_FRAME);
    EXPECT_EQ(nullptr, PartIcon(0));
    status_.ShowObjectKind(OBJ_BARCODE);
    EXPECT_EQ(status_.ObjectKindIcon(OBJ_BARCODE), PartIcon(0));
    status_.ShowObjectKind(0);
    EXPECT_EQ(nullptr, PartIcon(0));
}

TEST_F(Bars, LabelTypeShownBySelectingItsEntry) {
    ASSERT_EQ(1, status_.Create(frame_));
    status_.Resize(640, 360);
    HWND box = status_.LabelTypeBox();
    for (const wchar_t* name : {L"Alpha 40 x 20 mm", L"Beta 54 x 17 mm"})
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    status_.ShowLabelType(L"Beta 54 x 17 mm");
    EXPECT_EQ(1, SendMessageW(box, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(L"Beta 54 x 17 mm", PartTip(2));
    // The name shown last is not selected again...
    SendMessageW(box, CB_SETCURSEL, 0, 0);
    status_.ShowLabelType(L"Beta 54 x 17 mm");
    EXPECT_EQ(0, SendMessageW(box, CB_GETCURSEL, 0, 0));
    // ...one that differs in case is, and without a name the remembered one.
    status_.ShowLabelType(L"BETA 54 x 17 mm");
    EXPECT_EQ(1, SendMessageW(box, CB_GETCURSEL, 0, 0));
    SendMessageW(box, CB_SETCURSEL, 0, 0);
    status_.ShowLabelType(nullptr);
    EXPECT_EQ(1, SendMessageW(box, CB_GETCURSEL, 0, 0));
}

// Catalogue type 1 is what an installer leaves (the setup tool adds it when
// missing).
LABEL_DATA CatalogueTypeOne() {
    LABEL_DATA first = {};
    first.wIdent = 1;
    // Looks the type up by wIdent. If it is missing, the setup tool must have finished before the
    // second try; that result is not checked here, so the caller tests the description.
    if (!GetLabelType(&first)) {
        orvtest::RunAndWait(L"\"" + orvtest::ProgramDir() + L"designer_setup_testtool.exe\"");
        GetLabelType(&first);
    }
    return first;
}

// The box lists only type 1 while the label has another type. A name not in the list is just
// remembered; the later call without a name reports that remembered name and turns the label to
// type 1.
TEST_F(Bars, AMissingTypeFallsBackToTypeOneAndAChosenTypeIsApplied) {
    const LABEL_DATA first = CatalogueTypeOne();
    ASSERT_NE(0, first.szDesc[0]);
    LABEL_DATA other = MakeType(100, 50, 96, 46, 2, 2, 0, 0);
    Label label(&site_.shell, &other, false);
    label.Clear(false);
    ASSERT_NE(nullptr, label.AddObject(OBJ_FRAME, nullptr));
    site_.label = &label;
    ASSERT_EQ(1, status_.Create(frame_));
    status_.Resize(640, 360);
    SendMessageW(status_.LabelTypeBox(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(first.szDesc));

    // Records the message boxes from here on, so the test can count them and read their id and
    // text.
    OrvBoxRecorder boxes;
    status_.ShowLabelType(L"Gone 10 x 10 mm");  // a name: no message
    EXPECT_TRUE(boxes.empty());
    status_.ShowLabelType(nullptr);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(IDS_UNKNOWN_LABEL_TYPE, boxes[0].id);
    EXPECT_NE(std::wstring::npos, boxes[0].text.find(L"Gone 10 x 10 mm"));
    EXPECT_EQ(1, label.Type().wIdent);

    // A chosen type is looked up by its description.
    EXPECT_FALSE(status_.ChangeLabelType(L"No such type"));
    EXPECT_TRUE(status_.ChangeLabelType(first.szDesc));
    EXPECT_EQ(1, label.Type().wIdent);
    EXPECT_EQ(std::wstring(first.szDesc), label.Type().szDesc);
    site_.label = nullptr;
}

}  // namespace
