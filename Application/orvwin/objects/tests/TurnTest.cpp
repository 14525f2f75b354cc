// A label turned to portrait and back, as Label Properties turns it, with
// real objects of every printed kind: turning back gives the label it
// started from, rectangles and print; an object the turned area cannot give
// its least size keeps its rectangle, and a bar code says so.
#include "OrvTest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "Barcode.h"
#include "ObjectTestKit.h"
#include "OrvStorage.h"
#include "Picture.h"
#include "TextTestKit.h"

namespace {

// A black ring on white, w x h pixels.
HIMG RingImage(int w, int h) {
    return ImageOfDib(GreyDib(w, h, [&](int x, int y) {
        const int dx = 2 * x - w, dy = 2 * y - h, d = dx * dx + dy * dy;
        return d < h * h && d > h * h / 3 ? 0 : 255;
    }));
}

LabelObject* AddCode(Label& label, uint32_t kind, RECT at, const wchar_t* text) {
    auto* code = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, &at));
    if (!code) return nullptr;
    code->Block()->kind = kind;
    code->SetText(text);
    code->SetDeviceRect(at);
    code->Recompute();
    return code;
}

// Each object's rectangle in label units, slot by slot.
std::vector<RECT> Rects(Label& label) {
    std::vector<RECT> out;
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* o = label.At(slot)) out.push_back(o->LabelRect());
    return out;
}

std::vector<bool> Dots(const orv::MonoBitmap& page) {
    std::vector<bool> out;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) out.push_back(page.Dark(x, y));
    return out;
}

// What Label Properties does for Portrait (1) or Landscape (0).
void Turn(Label& label, uint32_t orientation) {
    label.Header().nOrientation = orientation;
    label.TurnCurrentLabel(nullptr);
}

class Turning : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingForTests()); }
    void SetUp() override { UsePrinter(&shell, 300); }
    TestCatalogue catalogue;
    DocumentShell shell;
};

// The shipping label a new user makes, in landscape: the address over the
// whole area, a picture, a Code 128 (slot 2), an EAN-13 and a Data Matrix.
void ShippingLabel(Label& label) {
    ASSERT_EQ(0u, label.Header().nOrientation);
    const int w = label.PrintWidth(), h = label.PrintHeight();
    ASSERT_GT(w, h);
    ASSERT_NE(nullptr, AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{0, 0, w, h}, L"Mrs Jane Example\r\n12 High St"));
    RECT art = {w * 70 / 100, h / 50, w * 97 / 100, h * 44 / 100};
    auto* picture = static_cast<PictureObject*>(label.AddObject(OBJ_PICTURE, &art));
    ASSERT_NE(nullptr, picture);
    ASSERT_TRUE(picture->TakeImage(RingImage(120, 90), TRUE));
    picture->SetDeviceRect(art);
    picture->Recompute();
    ASSERT_NE(nullptr, AddCode(label, BCK_CODE128, RECT{0, h * 53 / 100, w / 2, h * 98 / 100}, L"ORV-4711"));
    ASSERT_NE(nullptr,
              AddCode(label, BCK_EAN13, RECT{w * 53 / 100, h * 53 / 100, w * 83 / 100, h * 98 / 100}, L"400638133393"));
    ASSERT_NE(nullptr,
              AddCode(label, BCK_DATAMATRIX, RECT{w * 86 / 100, h * 53 / 100, w - 1, h * 78 / 100}, L"ORV 4711 0815"));
}

// Dark dots of a page inside a rectangle of dots.
int DarkIn(const orv::MonoBitmap& page, const RECT& r) {
    int n = 0;
    for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(page.height(), r.bottom); ++y)
        for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(page.width(), r.right); ++x) n += page.Dark(x, y);
    return n;
}

// The shipping label turned to portrait and back. Portrait makes some
// narrower; back in landscape every rectangle and every printed dot is as
// before.
TEST_F(Turning, TurningBackGivesTheLabelItStartedFrom) {
    Label label(&shell, nullptr, true);
    ASSERT_NO_FATAL_FAILURE(ShippingLabel(label));
    const int w = label.PrintWidth(), h = label.PrintHeight();
    const std::vector<RECT> before = Rects(label);
    orv::MonoBitmap first;
    ASSERT_TRUE(PrintLabel(&label, &first));
    ASSERT_GT(DarkDots(first), 1000);

    Turn(label, 1);
    ASSERT_EQ(h, label.PrintWidth());
    const std::vector<RECT> turned = Rects(label);
    int narrower = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        RECT a, b;
        LabelRectToDevice(before[i], &a, w, h);
        LabelRectToDevice(turned[i], &b, h, w);
        narrower += b.right - b.left < a.right - a.left;
    }
    EXPECT_GT(narrower, 0) << "portrait changed nothing";

    Turn(label, 0);
    const std::vector<RECT> back = Rects(label);
    ASSERT_EQ(before.size(), back.size());
    for (size_t i = 0; i < before.size(); ++i) {
        RECT a, b;
        LabelRectToDevice(before[i], &a, w, h);
        LabelRectToDevice(back[i], &b, w, h);
        for (LONG d : {a.left - b.left, a.top - b.top, a.right - b.right, a.bottom - b.bottom})
            EXPECT_LE(std::abs(d), 1) << "object " << i;
    }
    orv::MonoBitmap again;
    ASSERT_TRUE(PrintLabel(&label, &again));
    EXPECT_TRUE(Dots(first) == Dots(again)) << DarkDots(first) << " dots before, " << DarkDots(again) << " after";

    // A change between the turns is kept: the next turn lays the label out
    // again rather than putting back what it had.
    Turn(label, 1);
    LabelObject* moved = label.At(1);
    RECT r = moved->LabelRect();
    OffsetRect(&r, 0, 1000);
    moved->SetLabelRect(r);
    moved->Recompute();
    Turn(label, 0);
    RECT now = label.At(1)->LabelRect(), was = before[1];
    EXPECT_FALSE(EqualRect(&now, &was)) << "a moved object was put back";
}

// A Code 128 whose text needs more than the portrait width: the turn keeps
// its rectangle (it says that it does not fit) and lays out the rest.
TEST_F(Turning, AnObjectTheTurnedAreaCannotHoldKeepsItsRectangle) {
    Label label(&shell, nullptr, true);
    const int w = label.PrintWidth(), h = label.PrintHeight();
    LabelObject* code = AddCode(label, BCK_CODE128, RECT{0, 0, w, h / 3},
                                L"Parcel 4711 for Mrs Jane Example, 12 High Street, Springfield.");
    ASSERT_NE(nullptr, code);
    ASSERT_EQ(BarcodeObject::PrintTrouble::None, static_cast<BarcodeObject*>(code)->Trouble());
    ASSERT_NE(nullptr, AddCode(label, BCK_DATAMATRIX, RECT{w / 2, h / 2, w / 2 + h / 3, h * 5 / 6}, L"ORV"));
    const RECT wide = code->LabelRect(), square = label.At(1)->LabelRect();
    shell.messages.clear();
    Turn(label, 1);
    const RECT kept = code->LabelRect(), moved = label.At(1)->LabelRect();
    EXPECT_TRUE(EqualRect(&kept, &wide));
    EXPECT_FALSE(EqualRect(&moved, &square)) << "the Data Matrix was not laid out";
    EXPECT_EQ(std::vector<int>{IDS_BARCODE_TOO_SMALL}, shell.MessageIds());
    EXPECT_EQ(BarcodeObject::PrintTrouble::Fit, static_cast<BarcodeObject*>(code)->Trouble());
}

// A turn, changes between, a turn back: the Code 128 moved in portrait and a
// frame inserted there. Back in landscape every object the user did not
// resize has its first size within a dot, the untouched ones their first
// place and print; the moved one keeps its size and its move.
TEST_F(Turning, ATurnBackGivesBackEverySizeTheUserDidNotChange) {
    Label label(&shell, nullptr, true);
    ASSERT_NO_FATAL_FAILURE(ShippingLabel(label));
    const int w = label.PrintWidth(), h = label.PrintHeight();
    const std::vector<RECT> before = Rects(label);
    orv::MonoBitmap first;
    ASSERT_TRUE(PrintLabel(&label, &first));
    RECT art;
    LabelRectToDevice(before[1], &art, w, h);
    const int artInk = DarkIn(first, art);
    ASSERT_GT(artInk, 200);

    Turn(label, 1);
    // The Code 128 dragged 80 dots down, as the tracker stores a drag.
    LabelObject* code = label.At(2);
    RECT dots;
    LabelRectToDevice(code->LabelRect(), &dots, h, w);
    OffsetRect(&dots, 0, 80);
    RECT units;
    DeviceRectToLabel(&units, dots, h, w);
    code->SetLabelRect(units);
    code->Recompute();
    const RECT frameAt = {10, 10, 60, 60};
    ASSERT_NE(nullptr, label.AddObject(OBJ_FRAME, &frameAt));
    Turn(label, 0);

    auto device = [&](int slot) {
        RECT r;
        LabelRectToDevice(label.At(slot)->LabelRect(), &r, w, h);
        return r;
    };
    for (int slot : {0, 1, 3, 4}) {
        RECT a;
        LabelRectToDevice(before[slot], &a, w, h);
        const RECT b = device(slot);
        for (LONG d : {a.left - b.left, a.top - b.top, a.right - b.right, a.bottom - b.bottom})
            EXPECT_LE(std::abs(d), 1) << "object " << slot;
    }
    RECT a;
    LabelRectToDevice(before[2], &a, w, h);
    const RECT moved = device(2);
    EXPECT_LE(std::abs((a.right - a.left) - (moved.right - moved.left)), 1) << "the Code 128's width";
    EXPECT_LE(std::abs((a.bottom - a.top) - (moved.bottom - moved.top)), 1) << "the Code 128's height";
    EXPECT_GT(moved.top, a.top) << "the move was lost";
    orv::MonoBitmap again;
    ASSERT_TRUE(PrintLabel(&label, &again));
    EXPECT_LE(std::abs(DarkIn(again, art) - artInk), artInk / 20) << artInk << " dots of the picture first";
}

// The label stored in a real library file under a name, and read back into
// another label as the designer opens a stored label.
void SaveLabel(Label& label, const std::wstring& path, const wchar_t* name) {
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, name);
    DeleteFileW(path.c_str());
    Library lib(path.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Create());
    ASSERT_TRUE(lib.ReadIndex());
    ASSERT_TRUE(lib.WriteLabel(&label));
}

void OpenLabel(const std::wstring& path, const wchar_t* name, Label& label) {
    Library lib(path.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    ASSERT_TRUE(lib.ReadLabel(name, &label));
    label.SetLabelType(nullptr);
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* o = label.At(slot)) o->Recompute();
}

// The Code 128 (slot 2) of a label in the area of that size dragged down
// by that many dots, as the tracker stores a drag.
void DragDown(Label& label, SIZE area, int dots) {
    LabelObject* code = label.At(2);
    RECT r;
    LabelRectToDevice(code->LabelRect(), &r, area.cx, area.cy);
    OffsetRect(&r, 0, dots);
    RECT units;
    DeviceRectToLabel(&units, r, area.cx, area.cy);
    code->SetLabelRect(units);
    code->Recompute();
}

// The shipping label turned to portrait, the Code 128 moved there, saved,
// closed, opened the next day and turned back to landscape: every object
// the user did not resize has its first size within a dot (the untouched
// ones their first place), the moved one keeps its move, the one resized
// in portrait its new width, and the picture prints as it first did.
TEST_F(Turning, ATurnIsUndoneAfterTheLabelWasSavedAndOpenedAgain) {
    const std::wstring path = orvtest::MakeTempDir(L"turnsaved") + L"Labels.ovl";
    std::vector<RECT> before;
    int w = 0, h = 0, artInk = 0, resized = 0;
    RECT art;
    {
        Label label(&shell, nullptr, true);
        ASSERT_NO_FATAL_FAILURE(ShippingLabel(label));
        w = label.PrintWidth();
        h = label.PrintHeight();
        before = Rects(label);
        orv::MonoBitmap first;
        ASSERT_TRUE(PrintLabel(&label, &first));
        LabelRectToDevice(before[1], &art, w, h);
        artInk = DarkIn(first, art);
        ASSERT_GT(artInk, 200);
        Turn(label, 1);
        DragDown(label, SIZE{h, w}, 80);
        // The EAN-13 made 12 dots narrower: the user's own size, not undone.
        LabelObject* ean = label.At(3);
        RECT r;
        LabelRectToDevice(ean->LabelRect(), &r, h, w);
        r.right -= 12;
        resized = r.right - r.left;
        RECT units;
        DeviceRectToLabel(&units, r, h, w);
        ean->SetLabelRect(units);
        ean->Recompute();
        ASSERT_NO_FATAL_FAILURE(SaveLabel(label, path, L"Shipping"));
    }
    Label reopened(&shell, nullptr, true);
    ASSERT_NO_FATAL_FAILURE(OpenLabel(path, L"Shipping", reopened));
    ASSERT_EQ(h, reopened.PrintWidth()) << "opened in portrait";
    Turn(reopened, 0);
    ASSERT_EQ(w, reopened.PrintWidth());
    const std::vector<RECT> back = Rects(reopened);
    ASSERT_EQ(before.size(), back.size());
    for (size_t i = 0; i < before.size(); ++i) {
        RECT a, b;
        LabelRectToDevice(before[i], &a, w, h);
        LabelRectToDevice(back[i], &b, w, h);
        if (i == 3) {
            EXPECT_LE(std::abs(resized - (b.right - b.left)), 1) << "the EAN-13 lost the width the user gave it";
            continue;
        }
        EXPECT_LE(std::abs((a.right - a.left) - (b.right - b.left)), 1) << "the width of object " << i;
        EXPECT_LE(std::abs((a.bottom - a.top) - (b.bottom - b.top)), 1) << "the height of object " << i;
        if (i == 2)
            EXPECT_GT(b.top, a.top) << "the move was lost";
        else
            EXPECT_LE(std::abs(a.left - b.left) + std::abs(a.top - b.top), 2) << "the place of object " << i;
    }
    orv::MonoBitmap again;
    ASSERT_TRUE(PrintLabel(&reopened, &again));
    EXPECT_LE(std::abs(DarkIn(again, art) - artInk), artInk / 20) << artInk << " dots of the picture first";
}

// Changes the turn memory a stored label keeps, in place: change gets its
// bytes; false from it removes the stream, as a file from before it lacks.
bool RewriteTurnMemory(const std::wstring& path, const wchar_t* name,
                       const std::function<bool(std::vector<uint8_t>&)>& change) {
    StoredLabel stored;
    if (!OpenStoredLabel(path, name, LIBRARY_LABELS, &stored)) return false;
    std::vector<uint8_t> bytes;
    if (orv::stg::ReadStream(stored.label.Get(), LABEL_TURN_STREAM, LABEL_TURN_MAX_BYTES, &bytes) != S_OK) return false;
    const HRESULT hr = change(bytes) ? orv::stg::WriteStream(stored.label.Get(), LABEL_TURN_STREAM, bytes.data(),
                                                             static_cast<ULONG>(bytes.size()))
                                     : orv::stg::Destroy(stored.label.Get(), LABEL_TURN_STREAM);
    return hr == S_OK && orv::stg::Commit(stored.root.Get()) == S_OK;
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// A turn memory that cannot be trusted (cut, grown, naming a slot without
// an object or twice, a rectangle outside the area, no area) is not used:
// the label opens, says so in the log, and turning back lays it out as a
// label from before the memory was kept.
TEST_F(Turning, ADamagedTurnMemoryIsNotUsedAndTheLabelOpens) {
    const std::wstring dir = orvtest::MakeTempDir(L"turndamaged");
    const std::wstring saved = dir + L"Saved.ovl", path = dir + L"Labels.ovl";
    std::vector<RECT> before;
    SIZE area = {};
    {
        Label label(&shell, nullptr, true);
        ASSERT_NO_FATAL_FAILURE(ShippingLabel(label));
        area = SIZE{label.PrintWidth(), label.PrintHeight()};
        before = Rects(label);
        Turn(label, 1);
        ASSERT_NO_FATAL_FAILURE(SaveLabel(label, saved, L"Shipping"));
    }
    using Bytes = std::vector<uint8_t>;
    auto turnedBack = [&](const std::function<bool(Bytes&)>& change, std::vector<RECT>* rects) {
        ASSERT_TRUE(CopyFileW(saved.c_str(), path.c_str(), FALSE));
        ASSERT_TRUE(RewriteTurnMemory(path, L"Shipping", change));
        shell.log.clear();
        Label label(&shell, nullptr, true);
        ASSERT_NO_FATAL_FAILURE(OpenLabel(path, L"Shipping", label));
        Turn(label, 0);
        *rects = Rects(label);
    };
    auto alike = [&](const std::vector<RECT>& a, const std::vector<RECT>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            RECT da, db;
            LabelRectToDevice(a[i], &da, area.cx, area.cy);
            LabelRectToDevice(b[i], &db, area.cx, area.cy);
            for (LONG d : {da.left - db.left, da.top - db.top, da.right - db.right, da.bottom - db.bottom})
                if (std::abs(d) > 1) return false;
        }
        return true;
    };
    auto turnLogged = [&] {
        for (const auto& line : shell.log)
            if (line.text.find(L"turn memory") != std::wstring::npos) return true;
        return false;
    };
    std::vector<RECT> kept, none;
    ASSERT_NO_FATAL_FAILURE(turnedBack([](Bytes& b) { return b.size() == 16 + 5 * 36; }, &kept));
    ASSERT_TRUE(alike(before, kept)) << "the memory kept in the file was not used";
    ASSERT_NO_FATAL_FAILURE(turnedBack([](Bytes&) { return false; }, &none));
    ASSERT_FALSE(alike(before, none)) << "a label without the memory turns back as it was";
    EXPECT_FALSE(turnLogged());

    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"a byte short", [](Bytes& b) { b.pop_back(); }},
        {"a byte more", [](Bytes& b) { b.push_back(0); }},
        {"an entry more than there is", [](Bytes& b) { Put32(b, 4, 6); }},
        {"no entries", [](Bytes& b) { Put32(b, 4, 0); }},
        {"another head size", [](Bytes& b) { Put32(b, 0, 20); }},
        {"no area", [](Bytes& b) { Put32(b, 8, 0); }},
        {"an empty slot", [](Bytes& b) { Put32(b, 16, 7); }},
        {"a slot beyond the label's", [](Bytes& b) { Put32(b, 16 + 36, 10); }},
        {"a slot twice", [](Bytes& b) { Put32(b, 16 + 36, 0); }},
        {"a rectangle beyond the area", [](Bytes& b) { Put32(b, 16 + 36 + 12, RELATIVE_UNITS + 1); }},
        {"a rectangle turned inside out", [](Bytes& b) { Put32(b, 16 + 20, RELATIVE_UNITS); }},
        {"a header only", [](Bytes& b) { b.resize(16); }},
    };
    for (const auto& c : cases) {
        std::vector<RECT> rects;
        ASSERT_NO_FATAL_FAILURE(turnedBack(
            [&](Bytes& b) {
                c.damage(b);
                return true;
            },
            &rects));
        EXPECT_TRUE(alike(none, rects)) << c.what;
        EXPECT_TRUE(turnLogged()) << c.what;
    }
}

// Ink a bar code's symbol puts outside its object: the engine draws it for
// the object's rectangle into a page twice that size, so what the print
// would cut off at the object's edge shows.
int InkBeyond(BarcodeObject* code, const wchar_t* text) {
    const RECT& r = code->device;
    const int w = r.right - r.left, h = r.bottom - r.top;
    orv::MonoBitmap page;
    if (!page.Create(2 * w, 2 * h)) return -1;
    code->Symbol()->Draw(page.dc(), 0, 0, w, h, text);
    GdiFlush();
    return DarkDots(page) - DarkIn(page, RECT{0, 0, w, h});
}

// The shipping label as a new user makes it on the 300-dpi printer, turned
// to portrait: the row of codes is too wide for the turned area, yet each
// code gets a rectangle its symbol fits in and prints whole, and the Data
// Matrix stays square, its symbol filling it rather than one end of a strip.
TEST_F(Turning, EachBarCodeFitsItsObjectAfterATurnToPortrait) {
    Label label(&shell, nullptr, true);
    const int w = label.PrintWidth(), h = label.PrintHeight();
    ASSERT_GT(w, h);
    auto at = [&](int l, int t, int r, int b) { return RECT{l * w / 1088, t * h / 568, r * w / 1088, b * h / 568}; };
    ASSERT_NE(nullptr, AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{0, 0, w, h}, L"Mrs Jane Example\r\n12 High St"));
    RECT art = at(760, 10, 1060, 250);
    auto* picture = static_cast<PictureObject*>(label.AddObject(OBJ_PICTURE, &art));
    ASSERT_NE(nullptr, picture);
    ASSERT_TRUE(picture->TakeImage(RingImage(120, 90), TRUE));
    picture->SetDeviceRect(art);
    picture->Recompute();
    struct Case {
        uint32_t kind;
        RECT at;
        const wchar_t* text;
    } const cases[] = {{BCK_CODE128, at(0, 300, 540, 560), L"ORV-4711"},
                       {BCK_EAN13, at(580, 300, 900, 560), L"400638133393"},
                       {BCK_DATAMATRIX, at(940, 300, 1080, 440), L"ORV 4711 0815"}};
    std::vector<BarcodeObject*> codes;
    for (const Case& c : cases) {
        codes.push_back(static_cast<BarcodeObject*>(AddCode(label, c.kind, c.at, c.text)));
        ASSERT_NE(nullptr, codes.back());
        ASSERT_EQ(BarcodeObject::PrintTrouble::None, codes.back()->Trouble()) << c.kind;
        ASSERT_EQ(0, InkBeyond(codes.back(), c.text)) << c.kind;
    }
    shell.messages.clear();
    Turn(label, 1);
    EXPECT_EQ(std::vector<int>{}, shell.MessageIds());
    for (size_t i = 0; i < codes.size(); ++i) {
        const RECT& r = codes[i]->device;
        EXPECT_EQ(BarcodeObject::PrintTrouble::None, codes[i]->Trouble()) << cases[i].kind;
        EXPECT_EQ(0, InkBeyond(codes[i], cases[i].text))
            << cases[i].kind << " in " << r.right - r.left << " x " << r.bottom - r.top << " dots";
    }
    const RECT& matrix = codes[2]->device;
    EXPECT_LE(std::abs((matrix.right - matrix.left) - (matrix.bottom - matrix.top)), 1)
        << matrix.right - matrix.left << " x " << matrix.bottom - matrix.top << " dots";
    orv::MonoBitmap page;
    ASSERT_TRUE(PrintLabel(&label, &page));
    const int third = (matrix.bottom - matrix.top) / 3;
    EXPECT_GT(DarkIn(page, RECT{matrix.left, matrix.bottom - third, matrix.right, matrix.bottom}), 0)
        << "the symbol leaves the object's last third blank";
}

}  // namespace
