// The pictures ORVWIN.EXE loads from itself (icons of the window, the About
// box, the New Label page and the status bar, the fold-over notice's
// picture, the picture object's camera button, the About box's credits) are
// in the built program and load through the system's own loader at the
// sizes the drawing code assumes. Texts, cursors and toolbar bitmaps of the language modules are
// checked by the language modules' own test.
#include <string>

#include "OrvHandle.h"
#include "OrvTest.h"

namespace {

struct Picture {
    const wchar_t* module;
    UINT type;  // IMAGE_ICON or IMAGE_BITMAP
    const wchar_t* name;
    int width, height;  // 0: any size
};

const Picture kPictures[] = {
    {L"ORVWIN.EXE", IMAGE_ICON, L"ICON0", 32, 32},
    {L"ORVWIN.EXE", IMAGE_ICON, L"ICON_ABOUT", 32, 32},
    {L"ORVWIN.EXE", IMAGE_ICON, L"ICON_NORMAL", 32, 32},
    {L"ORVWIN.EXE", IMAGE_ICON, L"ICON_FOLDOVER", 32, 32},
    {L"ORVWIN.EXE", IMAGE_ICON, L"IDI_ICON2", 16, 16},
    {L"ORVWIN.EXE", IMAGE_ICON, L"IDI_FORMATTEXT", 16, 16},
    {L"ORVWIN.EXE", IMAGE_ICON, L"IDI_BRISKTEXT", 16, 16},
    {L"ORVWIN.EXE", IMAGE_ICON, L"IDI_PICTURE", 16, 16},
    {L"ORVWIN.EXE", IMAGE_ICON, L"IDI_BARCODE", 16, 16},
    {L"ORVWIN.EXE", IMAGE_ICON, L"IDI_RETADDR", 16, 16},
    {L"ORVWIN.EXE", IMAGE_ICON, L"IDI_FRAME", 16, 16},
    {L"ORVWIN.EXE", IMAGE_BITMAP, L"SPLASH_KDI", 0, 0},
    {L"ORVWIN.EXE", IMAGE_BITMAP, L"BITMAP_3", 0, 0},
    {L"ORVWIN.EXE", IMAGE_BITMAP, L"BMP_CAMERA_BUTTON0", 26, 21},
    {L"ORVWIN.EXE", IMAGE_BITMAP, L"BMP_CAMERA_BUTTON1", 26, 21},
    {L"ORVWIN.EXE", IMAGE_BITMAP, L"SC1", 64, 32},
    {L"ORVWIN.EXE", IMAGE_BITMAP, L"SC2", 32, 64},
    {L"ORVWIN.EXE", IMAGE_BITMAP, L"SC3", 0, 26},
    {L"ORVWIN.EXE", IMAGE_BITMAP, L"SC4", 0, 26},
    {L"ORVWIN.EXE", IMAGE_BITMAP, L"CREDITS", 590, 26},
};

// The size of a loaded picture, or 0 x 0 when it did not load.
SIZE Load(HMODULE module, const Picture& p) {
    SIZE size = {0, 0};
    // Icons at the size their users ask for; bitmaps as they are.
    HANDLE h = p.type == IMAGE_ICON ? LoadImageW(module, p.name, p.type, p.width, p.height, 0)
                                    : LoadImageW(module, p.name, p.type, 0, 0, 0);
    if (!h) return size;
    if (p.type == IMAGE_BITMAP) {
        BITMAP bm = {};
        GetObjectW(h, sizeof bm, &bm);
        size = {bm.bmWidth, bm.bmHeight};
        DeleteObject(h);
    } else {
        ICONINFO info = {};
        if (GetIconInfo(static_cast<HICON>(h), &info)) {
            BITMAP bm = {};
            GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
            size = {bm.bmWidth, info.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
            if (info.hbmColor) DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
        DestroyIcon(static_cast<HICON>(h));
    }
    return size;
}

TEST(ProgramPictures, EveryPictureTheCodeLoadsIsInItsModule) {
    for (const Picture& p : kPictures) {
        orv::UniqueModule module(
            LoadLibraryExW((orvtest::ProgramDir() + p.module).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(module) << orvtest::Narrow(p.module);
        SIZE size = Load(module.get(), p);
        const std::string what = orvtest::Narrow(p.module) + " " + orvtest::Narrow(p.name);
        EXPECT_GT(size.cx, 0) << what << " does not load";
        EXPECT_GT(size.cy, 0) << what << " does not load";
        if (p.width) {
            EXPECT_EQ(size.cx, p.width) << what;
        }
        if (p.height) {
            EXPECT_EQ(size.cy, p.height) << what;
        }
    }
}

}  // namespace
