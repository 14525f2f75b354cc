// The rig's prefix as the tests rely on it: the standard faces resolve to the
// exact Liberation font files the golden renders were made with. (That a
// window with a caption is no managed one is rig_check.py's Unmanaged.)
#include <windows.h>

#include <string>
#include <vector>

#include "OrvTest.h"

namespace {

struct FaceCase {
    const wchar_t* face;
    const char* file;  // Linux path of the font file the face must be
};

// The whole font file behind a face, as GDI resolved it.
std::vector<unsigned char> ResolvedFontFile(const wchar_t* face, std::wstring* chosen, BYTE charset = DEFAULT_CHARSET) {
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf = {};
    lf.lfHeight = -40;
    lf.lfCharSet = charset;
    lf.lfQuality = NONANTIALIASED_QUALITY;
    wcscpy(lf.lfFaceName, face);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t name[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, name);
    *chosen = name;
    std::vector<unsigned char> data;
    DWORD size = GetFontData(dc, 0, 0, nullptr, 0);
    if (size != GDI_ERROR && size > 0) {
        data.resize(size);
        if (GetFontData(dc, 0, 0, data.data(), size) != size) data.clear();
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return data;
}

void ExpectFaceIsFile(const FaceCase& c, BYTE charset) {
    SCOPED_TRACE(orvtest::Narrow(c.face));
    std::wstring chosen;
    std::vector<unsigned char> got = ResolvedFontFile(c.face, &chosen, charset);
    std::wstring path = L"Z:" + orvtest::Widen(c.file);
    for (wchar_t& ch : path)
        if (ch == L'/') ch = L'\\';
    std::vector<unsigned char> want = orvtest::ReadFileBytes(path);
    ASSERT_FALSE(want.empty()) << "missing " << c.file;
    EXPECT_EQ(orvtest::Narrow(chosen), orvtest::Narrow(c.face));
    EXPECT_TRUE(got == want) << "the face resolves to another font (" << got.size() << " bytes, " << c.file << " has "
                             << want.size() << ")";
}

TEST(RigPrefix, StandardFacesAreTheLiberationFiles) {
    const FaceCase cases[] = {
        {L"Arial", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
        {L"Times New Roman", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
        {L"Courier New", "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"},
    };
    for (const FaceCase& c : cases) ExpectFaceIsFile(c, DEFAULT_CHARSET);
}

// Window frames draw their caption buttons as Marlett glyphs and dialogs use
// Tahoma: without Wine's own faces both fall back to a text face, and the
// buttons show "0 1 r".
TEST(RigPrefix, WindowFacesAreWinesOwnFiles) {
    ExpectFaceIsFile({L"Marlett", "/usr/share/wine/fonts/marlett.ttf"}, SYMBOL_CHARSET);
    ExpectFaceIsFile({L"Tahoma", "/usr/share/wine/fonts/tahoma.ttf"}, DEFAULT_CHARSET);
}

}  // namespace
