// The picture object: placement and defaults, the stored form through a real
// label library (printed alike before and after), the old 344-byte form,
// damaged streams refused, referenced files, the edit commands over the
// clipboard and the camera button.
#include "OrvTest.h"

#include <cstring>
#include <functional>

#include "Capture.h"
#include "ObjectTestKit.h"
#include "OrvBoxRecorder.h"
#include "OrvStorage.h"
#include "Picture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Offsets are byte positions in the stream and need no alignment, because memcpy moves the four
// bytes in the machine's own order. Nothing checks the range: b must already hold at + 4 bytes, so
// resize it before patching.
void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
uint32_t Get32(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// A black disc on white with a grey bar, so dithering and fitting show.
Bytes TestDib() {
    // The disc has its centre at (40, 40) and a radius just under 30, so it covers columns 11 to
    // 69. The bar fills columns 91 to 119 with grey 128, which a 1-bit page can only show by
    // dithering. The rest is white.
    return GreyDib(120, 80, [](int x, int y) {
        const int dx = x - 40, dy = y - 40;
        if (dx * dx + dy * dy < 900) return 0;
        return x > 90 ? 128 : 255;
    });
}

// Flattens the page to one byte per dot, row after row, so padding bits at the row ends cannot
// make two equal pages differ. The width is not part of the result.
std::vector<uint8_t> Rows(const orv::MonoBitmap& page) {
    std::vector<uint8_t> out;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) out.push_back(page.Dark(x, y) ? 1 : 0);
    return out;
}

class Pictures : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, as the tests below turn DIBs and files into
    // images.
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingForTests()); }
    // With null dots the object takes its default place. The cast is unchecked and holds only
    // because the type asked for is OBJ_PICTURE. The tests never delete the result.
    PictureObject* NewPicture(Label* label, const RECT* dots = nullptr) {
        return static_cast<PictureObject*>(label->AddObject(OBJ_PICTURE, dots));
    }
    TestCatalogue catalogue;
    DocumentShell shell;
};

TEST_F(Pictures, ANewPictureCoversTheLeftThirdWithTheDefaultBlock) {
    Label label(&shell, nullptr, false);
    PictureObject* picture = NewPicture(&label);
    ASSERT_NE(picture, nullptr);
    const RECT r = picture->LabelRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 33000);
    EXPECT_EQ(r.bottom, 100000);
    EXPECT_EQ(picture->Header().cbProps, 620u);
    EXPECT_EQ(picture->Block()->dataForm, 2u);
    EXPECT_EQ(picture->Block()->scaleMode, 2u);
    EXPECT_EQ(picture->Block()->dither, 1u);
    // Without image it draws nothing and stores no image data.
    orv::MonoBitmap page;
    ASSERT_TRUE(PrintLabel(&label, &page));
    EXPECT_EQ(DarkDots(page), 0);
    Bytes stream = ObjectStreamBytes(picture);
    // This is the layout all offsets in these tests build on: a 60-byte header, the 620-byte
    // block, then a 4-byte image size at 60 + 620 = 680. Image data, if there is some, starts at
    // 684.
    ASSERT_EQ(stream.size(), 60u + 620 + 4);
    EXPECT_EQ(Get32(stream, 680), 0u);
}

// Stored in a real label library and read into another label, the picture
// prints the very same 1-bit bitmap at both resolutions; no handle is stored.
TEST_F(Pictures, AStoredPicturePrintsTheSameBitmap) {
    for (int dpi : {203, 300}) {
        UsePrinter(&shell, dpi);
        const std::wstring path = orvtest::MakeTempDir(L"picstore") + L"Labels.ovl";
        // Each pass starts without a library file. A missing file is fine here, so the result is
        // not checked.
        DeleteFileW(path.c_str());
        // Declared outside the inner scope because the page must outlive the label it was printed
        // from.
        orv::MonoBitmap before;
        {
            // The scope ends the source label and its library before the file is opened again, so
            // what is read back can come only from the file.
            Label label(&shell, nullptr, false);
            RECT dots = {30, 40, 330, 260};
            PictureObject* picture = NewPicture(&label, &dots);
            // Frame and dither are moved off their defaults (a new block has dither 1). A load
            // that dropped the block and kept the defaults would then print another bitmap.
            picture->Block()->frameStyle = 1;
            picture->Block()->dither = 2;
            ASSERT_TRUE(picture->TakeImage(ImageOfDib(TestDib()), TRUE));
            // The picture rectangle is inclusive: for 120 x 80 pixels its last column is 119 and
            // its last row 79.
            EXPECT_EQ(picture->Block()->imageRect[2], 119);
            EXPECT_EQ(picture->Block()->imageRect[3], 79);
            ASSERT_TRUE(PrintLabel(&label, &before));
            // The label is found again by this header name, both by ReadLabel and in the name of
            // its storage, so it must be set before WriteLabel.
            CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, L"Picture");
            Library lib(path.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Create());
            ASSERT_TRUE(lib.ReadIndex());
            ASSERT_TRUE(lib.WriteLabel(&label));
        }
        const int dark = DarkDots(before);
        // Guards the comparison at the end: two blank pages would be equal as well.
        EXPECT_GT(dark, 2000) << dpi;  // the disc and the frame
        {
            // Walks down to the raw bytes: root, the storage of all labels, the storage of this
            // label, then the stream of its first object. The pointers release the file at the end
            // of the scope, before the library opens it again.
            orv::ComPtr<IStorage> root, labels, sub;
            ASSERT_EQ(orv::stg::OpenRoot(path.c_str(), orv::stg::Open::Read, &root), S_OK);
            ASSERT_EQ(orv::stg::OpenStorage(root.Get(), LibraryStorageName(LIBRARY_LABELS), false, &labels), S_OK);
            ASSERT_EQ(orv::stg::OpenStorage(labels.Get(), MakeLabelStorageName(0, L"Picture").c_str(), false, &sub),
                      S_OK);
            Bytes bytes;
            ASSERT_EQ(orv::stg::ReadStream(sub.Get(), L"0000", 1 << 24, &bytes), S_OK);
            // The size at 680 must account for all that follows, so the stream is exactly 684 + n
            // bytes long. The image starts directly with its 40-byte info header, with no bitmap
            // file header before it.
            const uint32_t n = Get32(bytes, 680);
            EXPECT_EQ(bytes.size(), 684u + n);
            EXPECT_EQ(Get32(bytes, 684), 40u);  // BITMAPINFOHEADER
            // Stream offsets 592 and 596. A handle value means something only in the process that
            // made it, so both fields must be zero in the file.
            EXPECT_EQ(Get32(bytes, 60 + 532), 0u);
            EXPECT_EQ(Get32(bytes, 60 + 536), 0u);
        }
        Label target(&shell, nullptr, false);
        Library lib(path.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(true));
        ASSERT_TRUE(lib.ReadLabel(L"Picture", &target));
        auto* back = static_cast<PictureObject*>(target.At(0));
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->Block()->image, 0u);
        EXPECT_NE(back->ScreenBitmap(), nullptr);
        orv::MonoBitmap after;
        ASSERT_TRUE(PrintLabel(&target, &after));
        // Compared inside EXPECT_TRUE, so a failure reports the resolution and not the contents of
        // two long vectors.
        EXPECT_TRUE(Rows(before) == Rows(after)) << dpi;
    }
}

// The 344-byte block of older files: the path through the ANSI code page, the
// sixteen fields, and the flag word whose bits become all bits set.
TEST_F(Pictures, TheOldFormLoads) {
    Label label(&shell, nullptr, false);
    PictureObject* source = NewPicture(&label);
    ASSERT_TRUE(source->TakeImage(ImageOfDib(TestDib()), FALSE));
    Bytes current = ObjectStreamBytes(source);
    const uint32_t n = Get32(current, 680);

    // The old form is 60 + 344 + 4 + n bytes: header, block, image size at 404, image at 408. The
    // buffer is zero-filled, so the parts of the block not written below, such as offsets 328 and
    // 332, read as 0.
    Bytes old(60 + 344 + 4 + n, 0);
    std::memcpy(old.data(), current.data(), 60);
    // Offset 8 of the header holds the block size. It is what tells the old form from the current
    // one; 600, for instance, is refused in the damage table below.
    Put32(old, 8, 344);
    // Needs an ANSI code page that has u-umlaut at 0xFC, as 1252 does. The hex escape ends at the
    // l, which is no hex digit.
    const char path[] = "C:\\Bilder\\M\xFCller.bmp";  // u-umlaut in the ANSI code page
    std::memcpy(&old[60], path, sizeof path);
    const uint32_t fields[16] = {2, 1, 3, 0, 0, 0, 0, 119, 79, 2, 3, 0, 1, 4, (uint32_t)-2, 0};
    // The path takes the first 260 bytes of the block, so field i lies at 260 + 4 * i. Field 1 is
    // the scale mode, fields 5 to 8 are the picture rectangle (0, 0, 119, 79), field 12 the
    // rotation. Field 12, for example, lands at stream offset 60 + 260 + 48 = 368, and the last
    // field ends at 324, where the flag word starts.
    for (int i = 0; i < 16; ++i) Put32(old, 60 + 260 + 4 * i, fields[i]);
    // 0x9 sets bits 0 and 3. Of the four flags checked below, the first and the last therefore
    // become 0xFFFFFFFF and the two between them stay 0.
    Put32(old, 60 + 324, 0x9);
    Put32(old, 60 + 336, 1);
    Put32(old, 60 + 340, 0);
    Put32(old, 60 + 344, n);
    std::memcpy(&old[60 + 348], &current[684], n);

    PictureObject* picture = NewPicture(&label);
    ASSERT_EQ(ReadObjectStream(picture, old, FALSE), S_OK);
    const PICTURE_PROPS* b = picture->Block();
    // Loading converts the object for good: its header now gives the current block size, not the
    // 344 that was read.
    EXPECT_EQ(picture->Header().cbProps, 620u);
    EXPECT_STREQ(b->path, L"C:\\Bilder\\M\x00FCller.bmp");
    EXPECT_EQ(b->scaleMode, 1u);
    EXPECT_EQ(b->source, 3u);
    EXPECT_EQ(b->frameStyle, 2u);
    EXPECT_EQ(b->dither, 3u);
    EXPECT_EQ(b->rotation, 1u);
    EXPECT_EQ(b->brightness, 4);
    EXPECT_EQ(b->contrast, -2);
    EXPECT_EQ(b->trackSize, 0xFFFFFFFFu);
    EXPECT_EQ(b->reserved588, 0u);
    EXPECT_EQ(b->reserved592, 0u);
    EXPECT_EQ(b->prepared, 0xFFFFFFFFu);
    EXPECT_EQ(b->brightnessOn, 1u);
    EXPECT_NE(b->image, 0u);
    EXPECT_NE(picture->ScreenBitmap(), nullptr);
}

// A damaged picture stream makes the label's load fail instead of loading a
// picture without image.
TEST_F(Pictures, ADamagedStreamIsRefused) {
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
    };
    // Each case changes one thing in a good stream. Offset 684 is the BITMAPINFOHEADER: + 8 is the
    // height, + 12 the planes in the low word and the bit count in the high word (0x00080003 is 3
    // planes, 8 bits), + 16 the compression. A header size of 12 is the old core header. The size
    // 0xFFFFFFF0 also catches 32-bit sums: added to 684 it wraps to 668, which would look like it
    // fits. Block offsets 544 and 548 are the top and right of the picture rectangle.
    const Damage cases[] = {
        {"image data cut short", [](Bytes& b) { b.resize(b.size() - 300); }},
        {"size past the stream", [](Bytes& b) { Put32(b, 680, Get32(b, 680) + 1000); }},
        {"size of 4 GB", [](Bytes& b) { Put32(b, 680, 0xFFFFFFF0u); }},
        {"no image size", [](Bytes& b) { b.resize(680 + 2); }},
        {"a core header", [](Bytes& b) { Put32(b, 684, 12); }},
        {"a header with 3 planes", [](Bytes& b) { Put32(b, 684 + 12, 0x00080003); }},
        {"pixel rows missing", [](Bytes& b) { Put32(b, 684 + 8, 4000); }},
        {"size 0 with the image following", [](Bytes& b) { Put32(b, 680, 0); }},
        {"run-length compressed", [](Bytes& b) { Put32(b, 684 + 16, BI_RLE8); }},
        {"picture rectangle past the image", [](Bytes& b) { Put32(b, 60 + 548, 4000); }},
        {"picture rectangle before the image", [](Bytes& b) { Put32(b, 60 + 544, static_cast<uint32_t>(-5)); }},
        {"unknown data form", [](Bytes& b) { Put32(b, 60 + 520, 3); }},
        {"block of another size", [](Bytes& b) { Put32(b, 8, 600); }},
    };
    const std::wstring path = orvtest::MakeTempDir(L"picdamaged") + L"Labels.ovl";
    for (const Damage& d : cases) {
        DeleteFileW(path.c_str());
        {
            Label source(&shell, nullptr, false);
            ASSERT_TRUE(NewPicture(&source)->TakeImage(ImageOfDib(TestDib()), FALSE));
            CopyTextField(source.Header().szName, LIBRARY_NAME_CHARS, L"Damaged");
            Library lib(path.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Create());
            ASSERT_TRUE(lib.ReadIndex());
            ASSERT_TRUE(lib.WriteLabel(&source));
        }
        // The label is written whole first and only then patched in the file, so the refusal can
        // come from this one change alone.
        ASSERT_TRUE(RewriteStoredObject(path, L"Damaged", 0, d.apply));
        OrvBoxRecorder boxes;
        Label target(&shell, nullptr, false);
        Library lib(path.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(true));
        EXPECT_FALSE(lib.ReadLabel(L"Damaged", &target)) << d.what;
        // A refused load must not leave a half-filled target: not even the stored name may have
        // been taken over.
        EXPECT_STREQ(target.Header().szName, L"") << d.what;
    }
}

// A referenced file is stored by path only and opened again on loading; a
// missing one reports the imaging status and loads without image.
TEST_F(Pictures, AReferencedPictureOpensItsFileAgain) {
    const std::wstring file = orvtest::MakeTempDir(L"picref") + L"disc.bmp";
    Bytes dib = TestDib();
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfSize = static_cast<DWORD>(sizeof fh + dib.size());
    // The pixels start after the 14-byte file header, the 40-byte info header and 256 palette
    // entries of 4 bytes, that is at 1078.
    fh.bfOffBits = sizeof fh + 40 + 1024;
    Bytes bmp(sizeof fh);
    std::memcpy(bmp.data(), &fh, sizeof fh);
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    ASSERT_TRUE(orvtest::WriteFileBytes(file, bmp.data(), bmp.size()));

    Label label(&shell, nullptr, false);
    PictureObject* source = NewPicture(&label);
    CopyTextField(source->Block()->path, MAX_PATH, file.c_str());
    // This source kind is what keeps the image out of the stream. The result is 684 bytes, as long
    // as that of a picture without image, although an image is loaded.
    source->Block()->source = PICSRC_REFERENCE;
    ASSERT_TRUE(source->TakeImage(OpenImageFile(file.c_str()), TRUE));
    Bytes stream = ObjectStreamBytes(source);
    EXPECT_EQ(stream.size(), 60u + 620 + 4);

    PictureObject* back = NewPicture(&label);
    ASSERT_EQ(ReadObjectStream(back, stream, TRUE), S_OK);
    ASSERT_NE(back->Block()->image, 0u);
    EXPECT_EQ(back->Block()->imageRect[2], 119);
    EXPECT_EQ(back->Block()->imageRect[3], 79);

    // Two pictures that opened this file are still alive. If one of them kept it locked, the
    // deletion would fail and the next load would find the file.
    DeleteFileW(file.c_str());
    OrvBoxRecorder boxes;
    PictureObject* missing = NewPicture(&label);
    // The same bytes as before, and S_OK again: unlike damaged data, a missing file does not make
    // the label's load fail.
    EXPECT_EQ(ReadObjectStream(missing, stream, TRUE), S_OK);
    EXPECT_EQ(missing->Block()->image, 0u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, 1022);  // the file cannot be read
}

TEST_F(Pictures, EditCommandsGoThroughTheClipboard) {
    Label label(&shell, nullptr, false);
    PictureObject* picture = NewPicture(&label);
    // The clipboard is shared by the whole desktop. It is emptied so that the query answers depend
    // on the picture alone.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(picture->HandleMessage(0, OBJMSG_QUERY_EDIT), 0);
    ASSERT_TRUE(picture->TakeImage(ImageOfDib(TestDib()), FALSE));
    // 0x4C0 is the answer for a picture with an image, 0x100 the Paste bit. With both, the answer
    // is 0x4C0 + 0x100 = 0x5C0, as seen further down.
    EXPECT_EQ(picture->HandleMessage(0, OBJMSG_QUERY_EDIT), 0x4C0);
    // Cleared so that the flag checked after the cut can only come from the cut.
    label.ClearLabelModified();

    // Cut leaves the image on the clipboard and the picture empty.
    picture->HandleMessage(0, ID_EDIT_CUT);
    EXPECT_EQ(picture->Block()->image, 0u);
    EXPECT_EQ(picture->ScreenBitmap(), nullptr);
    EXPECT_TRUE(label.Modified());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));

    // An empty picture offers Paste alone.
    PictureObject* other = NewPicture(&label);
    EXPECT_EQ(other->HandleMessage(0, OBJMSG_QUERY_EDIT), 0x100);
    other->HandleMessage(0, ID_EDIT_PASTE);
    ASSERT_NE(other->Block()->image, 0u);
    EXPECT_EQ(other->Block()->source, uint32_t(PICSRC_CLIPBOARD));
    EXPECT_EQ(other->Block()->imageRect[2], 119);
    EXPECT_EQ(other->HandleMessage(0, OBJMSG_QUERY_EDIT), 0x5C0);

    // A paste that brings no image is reported and changes nothing: the
    // picture keeps its image, its source and its screen bitmap.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    // The last paste left PICSRC_CLIPBOARD here. With another value in place, a failing paste that
    // set the source too early would show in the comparison.
    other->Block()->source = PICSRC_IMPORT;
    const PICTURE_PROPS kept = *other->Block();
    HBITMAP screen = other->ScreenBitmap();
    label.ClearLabelModified();
    OrvBoxRecorder boxes;
    other->HandleMessage(0, ID_EDIT_PASTE);
    EXPECT_EQ(std::memcmp(&kept, other->Block(), sizeof kept), 0);
    EXPECT_EQ(other->ScreenBitmap(), screen);
    EXPECT_FALSE(label.Modified());
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(other->HandleMessage(0, OBJMSG_QUERY_EDIT), 0x4C0);
}

TEST_F(Pictures, TheCameraButtonIsClippedToTheObject) {
    Label label(&shell, nullptr, false);
    RECT dots = {0, 0, 20, 10};
    PictureObject* picture = NewPicture(&label, &dots);
    picture->device = dots;  // exactly 20 x 10 dots, not rounded through label units
    // The page is far larger than the object, so a button limited only by the page would get
    // another size.
    orv::MonoBitmap page;
    ASSERT_TRUE(page.Create(100, 100));
    picture->Draw(page.dc(), FALSE);
    EXPECT_EQ(picture->Block()->cameraButton, 0u);  // not a camera picture
    picture->Block()->source = PICSRC_CAMERA;
    picture->Draw(page.dc(), FALSE);
    // The drawn button size is packed as width in the high word and height in the low word: 20 *
    // 65536 + 10 = 1310730. Draw rewrites the field on each of these calls, so it goes back to 0
    // when no button is drawn.
    EXPECT_EQ(picture->Block()->cameraButton, 1310730u);
    picture->Draw(page.dc(), TRUE);
    EXPECT_EQ(picture->Block()->cameraButton, 0u);  // printing draws no button
}

}  // namespace
