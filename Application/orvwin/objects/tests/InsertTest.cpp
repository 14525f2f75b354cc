// Objects inserted without a place, as Object > Insert adds them to the
// label on screen, with real objects: they land clear of the address's
// printed lines and of each other; where the label has no room the insert
// still happens and the user is told once that it covers another object.
#include "OrvTest.h"

#include <algorithm>
#include <vector>

#include "Barcode.h"
#include "ObjectTestKit.h"
#include "Picture.h"
#include "TextTestKit.h"

namespace {

const wchar_t kAddress[] = L"Mrs Jane Example\r\n12 High Street\r\nSpringfield 12345";

// A black ring on white, w x h pixels; all black with `solid`.
HIMG Image(int w, int h, bool solid = false) {
    return ImageOfDib(GreyDib(w, h, [&](int x, int y) {
        const int dx = 2 * x - w, dy = 2 * y - h, d = dx * dx + dy * dy;
        return solid || (d < h * h && d > h * h / 3) ? 0 : 255;
    }));
}

// Dark dots of a page inside a rectangle of dots.
int DarkIn(const orv::MonoBitmap& page, const RECT& r) {
    int n = 0;
    for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(page.height(), r.bottom); ++y)
        for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(page.width(), r.right); ++x) n += page.Dark(x, y);
    return n;
}

class Inserting : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingForTests()); }
    void SetUp() override { UsePrinter(&shell, 300); }
    // Object > Insert of a bar code holding text, or of a picture of image.
    LabelObject* InsertCode(Label& label, const wchar_t* text) {
        auto* code = static_cast<BarcodeObject*>(label.AddObjectToCurrentLabel(OBJ_BARCODE, false, nullptr));
        if (code) {
            code->SetText(text);
            code->Recompute();
        }
        return code;
    }
    LabelObject* InsertPicture(Label& label, HIMG image) {
        auto* picture = static_cast<PictureObject*>(label.AddObjectToCurrentLabel(OBJ_PICTURE, false, nullptr));
        if (picture) {
            EXPECT_TRUE(picture->TakeImage(image, TRUE));
            picture->Recompute();
        }
        return picture;
    }
    TestCatalogue catalogue;
    DocumentShell shell;
};

// A typed address over the whole label, then three bar codes and a picture
// inserted: none of them covers a dot of the address's print or another
// inserted object, and nobody is told anything. The picture, as high as
// the label where it has no room, lands smaller.
TEST_F(Inserting, InsertsLandClearOfTheAddressLinesAndOfEachOther) {
    Label label(&shell, nullptr, true);
    const int w = label.PrintWidth(), h = label.PrintHeight();
    ASSERT_NE(nullptr, AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{0, 0, w, h}, kAddress));
    orv::MonoBitmap address;
    ASSERT_TRUE(PrintLabel(&label, &address));
    ASSERT_GT(DarkDots(address), 500);
    shell.messages.clear();

    std::vector<LabelObject*> inserted;
    for (const wchar_t* text : {L"ORV-4711", L"400638133393", L"ORV 4711 0815"}) {
        inserted.push_back(InsertCode(label, text));
        ASSERT_NE(nullptr, inserted.back()) << text;
    }
    inserted.push_back(InsertPicture(label, Image(120, 90)));
    ASSERT_NE(nullptr, inserted.back());
    EXPECT_EQ(5, label.ObjectCount());
    EXPECT_EQ(std::vector<int>{}, shell.MessageIds());

    for (size_t i = 0; i < inserted.size(); ++i) {
        const RECT& r = inserted[i]->device;
        EXPECT_EQ(0, DarkIn(address, r)) << "object " << i << " over the address at " << r.left << "," << r.top;
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h) << "object " << i;
        for (size_t j = 0; j < i; ++j) {
            RECT meet;
            EXPECT_FALSE(IntersectRect(&meet, &r, &inserted[j]->device)) << "objects " << j << " and " << i;
        }
    }
    const RECT& picture = inserted.back()->device;
    EXPECT_LT(picture.bottom - picture.top, h) << "the picture kept a height it has no room for";

    // Every inserted code prints whole: the label's print inside its
    // rectangle is the code's own print.
    orv::MonoBitmap whole;
    ASSERT_TRUE(PrintLabel(&label, &whole));
    for (size_t i = 0; i + 1 < inserted.size(); ++i) {
        orv::MonoBitmap alone;
        ASSERT_TRUE(alone.Create(w, h));
        inserted[i]->Draw(alone.dc(), TRUE);
        GdiFlush();
        const RECT& r = inserted[i]->device;
        ASSERT_GT(DarkIn(alone, r), 100) << "code " << i << " prints nothing";
        int differ = 0;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) differ += whole.Dark(x, y) != alone.Dark(x, y);
        EXPECT_EQ(0, differ) << "code " << i;
    }
}

// A label whose ink leaves no free place (a black picture over the whole
// area): a bar code and then a picture are still inserted where an insert
// puts them on an empty label, and each insert tells once that the new
// object covers another.
TEST_F(Inserting, ALabelWithNoFreePlaceTellsOnceAnInsertAndStillInserts) {
    Label label(&shell, nullptr, true);
    const int w = label.PrintWidth(), h = label.PrintHeight();
    const RECT all = {0, 0, w, h};
    auto* background = static_cast<PictureObject*>(label.AddObject(OBJ_PICTURE, &all));
    ASSERT_NE(nullptr, background);
    ASSERT_TRUE(background->TakeImage(Image(w / 4, h / 4, true), TRUE));
    background->SetDeviceRect(all);
    background->Recompute();

    Label empty(&shell, nullptr, true);
    const RECT codeAlone = empty.AddObjectToCurrentLabel(OBJ_BARCODE, false, nullptr)->device;
    shell.messages.clear();

    LabelObject* code = InsertCode(label, L"ORV-4711");
    ASSERT_NE(nullptr, code);
    EXPECT_EQ(std::vector<int>{IDS_OBJECT_COVERS}, shell.MessageIds());
    EXPECT_TRUE(EqualRect(&codeAlone, &code->device)) << code->device.left << "," << code->device.top;

    LabelObject* picture = InsertPicture(label, Image(120, 90));
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ((std::vector<int>{IDS_OBJECT_COVERS, IDS_OBJECT_COVERS}), shell.MessageIds());
    EXPECT_EQ(3, label.ObjectCount());
    EXPECT_EQ(code, label.At(1));
    EXPECT_EQ(picture, label.At(2));
}

}  // namespace
