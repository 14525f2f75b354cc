// Object streams: each kind written into a real compound file as the label
// library stores it (the 60-byte header, then the kind's Write) and read back
// into a new object; the earlier forms each kind converts; refusals that
// leave the stream where it was and make the label's load fail; and a fuzz
// run over random and truncated streams of every kind.
#include "OrvTest.h"

#include <cstring>
#include <random>

#include "Barcode.h"
#include "Frame.h"
#include "ObjectTestKit.h"
#include "OrvBoxRecorder.h"
#include "OrvStorage.h"
#include "OrvStrings.h"
#include "RetAddr.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The offset counts from the start of the stream, so a field of the block is at 60 plus its own
// offset. The copy works at unaligned offsets; the caller makes sure that four bytes are there.
void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// The tests work on one label that Fresh empties for each new object. Streams are kept as byte
// vectors, so they stay usable after the object that wrote them is gone.
class ObjectStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingForTests()); }
    void SetUp() override { label_.reset(new Label(&shell, nullptr, false)); }
    // Empties the label before adding, so the new object is the sole one on it. A pointer from an
    // earlier call must not be used afterwards; take the bytes or a copy of the block first.
    LabelObject* Fresh(int kind) {
        label_->Clear(false);
        return label_->AddObject(kind, nullptr);
    }
    TestCatalogue catalogue;
    DocumentShell shell;
    // Declared last and so destroyed first, while the shell it points to still exists.
    std::unique_ptr<Label> label_;
};

// Three objects with values unlike the defaults are stored, the file is closed and opened again,
// and new objects on another label must come out equal in header, block, text and place.
TEST_F(ObjectStreams, EveryKindRoundTripsThroughACompoundFile) {
    Label source(&shell, nullptr, false);
    auto* frame = static_cast<FrameObject*>(source.AddObject(OBJ_FRAME, nullptr));
    frame->Frame()->type = 8;
    frame->Frame()->sides = FRAME_SIDE_LEFT | FRAME_SIDE_BOTTOM;
    RECT dots = {10, 20, 210, 120};
    auto* barcode = static_cast<BarcodeObject*>(source.AddObject(OBJ_BARCODE, &dots));
    barcode->Block()->kind = BCK_DATAMATRIX;
    barcode->Block()->rotation = 3;
    barcode->Block()->option1[2] = 1;
    wcscpy(barcode->Block()->replace, L"##");
    // The literal is split because a hex escape takes every hex digit that follows it: without the
    // break the F of First would become part of the character code.
    barcode->SetText(
        L"Data \x00AB"
        L"First Name\x00BB ##");
    barcode->Recompute();
    auto* address = static_cast<ReturnAddressObject*>(source.AddObject(OBJ_RETURN_ADDRESS, nullptr));
    CopyTextField(address->Block()->name, RETADDR_NAME_CHARS, L"Office");
    address->Block()->firstBold = 1;

    // As the library stores them: a sub-storage with one stream per slot.
    std::wstring file = orvtest::MakeTempDir(L"objstreams") + L"objects.stg";
    {
        orv::ComPtr<IStorage> root, sub;
        ASSERT_EQ(orv::stg::CreateRoot(file.c_str(), orv::stg::Create::ReplaceExclusive, &root), S_OK);
        ASSERT_EQ(orv::stg::CreateStorage(root.Get(), L"00000 Test", &sub), S_OK);
        for (int slot = 0; slot < 3; ++slot) {
            orv::ComPtr<IStream> stream;
            wchar_t name[8];
            wsprintfW(name, L"%04d", slot);
            ASSERT_EQ(orv::stg::CreateStream(sub.Get(), name, &stream), S_OK);
            LabelObject* object = source.At(slot);
            // The header goes first because it holds the sizes of the block and the text, which
            // the reader needs before it can read either.
            ASSERT_EQ(orv::stg::WriteExact(stream.Get(), &object->Header(), OBJECT_HEADER_SIZE), S_OK);
            ASSERT_EQ(object->Write(stream.Get(), FALSE), S_OK);
        }
        // Committed before the end of the block releases the storages, so that the second half
        // reads a finished file.
        ASSERT_EQ(orv::stg::Commit(root.Get()), S_OK);
    }
    orv::ComPtr<IStorage> root, sub;
    ASSERT_EQ(orv::stg::OpenRoot(file.c_str(), orv::stg::Open::Read, &root), S_OK);
    ASSERT_EQ(orv::stg::OpenStorage(root.Get(), L"00000 Test", false, &sub), S_OK);
    Label target(&shell, nullptr, false);
    const int kinds[] = {OBJ_FRAME, OBJ_BARCODE, OBJ_RETURN_ADDRESS};
    // Header plus block plus text: 68, 8340 and 896 bytes. The bar code's text buffer is stored at
    // its full 8000 bytes, however short the text.
    const uint64_t sizes[] = {60 + 8, 60 + 280 + 8000, 60 + 836};
    for (int slot = 0; slot < 3; ++slot) {
        orv::ComPtr<IStream> stream;
        wchar_t name[8];
        wsprintfW(name, L"%04d", slot);
        ASSERT_EQ(orv::stg::OpenStream(sub.Get(), name, false, &stream), S_OK);
        uint64_t size = 0;
        orv::stg::Remaining(stream.Get(), &size);
        EXPECT_EQ(size, sizes[slot]);
        LabelObject* object = target.AddObject(kinds[slot], nullptr);
        // Reading the header moves the stream to byte 60, where the object's own Read takes over
        // with the sizes just loaded.
        ASSERT_EQ(orv::stg::ReadExact(stream.Get(), &object->Header(), OBJECT_HEADER_SIZE), S_OK);
        ASSERT_EQ(object->Read(stream.Get(), TRUE), S_OK) << slot;
        // The place is worked out again from the loaded data, so the rectangles below also test
        // that header and block lead to the same result.
        object->Recompute();
        LabelObject* original = source.At(slot);
        EXPECT_EQ(std::memcmp(&object->Header(), &original->Header(), OBJECT_HEADER_SIZE), 0) << slot;
        RECT a = object->device, b = original->device;
        EXPECT_TRUE(EqualRect(&a, &b)) << slot;
    }
    auto* frame2 = static_cast<FrameObject*>(target.At(0));
    EXPECT_EQ(std::memcmp(frame2->Props(), frame->Props(), 8), 0);
    auto* barcode2 = static_cast<BarcodeObject*>(target.At(1));
    EXPECT_EQ(std::memcmp(barcode2->Props(), barcode->Props(), BARCODE_PROPS_SIZE), 0);
    EXPECT_STREQ(barcode2->Text(), barcode->Text());
    auto* address2 = static_cast<ReturnAddressObject*>(target.At(2));
    EXPECT_STREQ(address2->Block()->name, L"Office");
    EXPECT_EQ(address2->Block()->firstBold, 1u);
    EXPECT_EQ(address2->Block()->loadText, 1u);  // the text comes from the library
    // Stored line references are zeros.
    Bytes stored = ObjectStreamBytes(address);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(stored[60 + 104 + i], 0) << i;
}

// One bar code is cut down to each earlier block size in turn, and a last stream is built by hand
// in the 8-bit form. Each must load and end with a block of 280 bytes.
TEST_F(ObjectStreams, EarlierBarcodeForms) {
    auto* source = static_cast<BarcodeObject*>(Fresh(OBJ_BARCODE));
    source->Block()->kind = BCK_CODE128;
    source->Block()->rotation = 2;
    // Rotation and this option tell the forms apart: the 184-byte form loses both, while the
    // 200-byte form keeps the option and loses the rotation.
    source->Block()->option1[0] = 3;
    source->SetText(L"184 form");
    Bytes current = ObjectStreamBytes(source);

    // 184 bytes: read over the first 184, then 116..211 cleared; the rest
    // (rotation, serial numbering) keeps the new object's default block.
    Bytes wide184 = current;
    // Takes bytes 184 to 279 out of the block, 96 in all, so the text follows directly after the
    // shorter block as it would in such a stream.
    wide184.erase(wide184.begin() + 60 + 184, wide184.begin() + 60 + 280);
    Put32(wide184, 8, 184);
    auto* b184 = static_cast<BarcodeObject*>(Fresh(OBJ_BARCODE));
    // A copy and not a reference, because the read below writes over the block.
    const BARCODE_PROPS defaults = *b184->Block();
    ASSERT_EQ(ReadObjectStream(b184, wide184, TRUE), S_OK);
    EXPECT_EQ(b184->Block()->kind, uint32_t(BCK_CODE128));
    EXPECT_EQ(b184->Block()->option1[0], 0u);
    // The source had rotation 2. The field lies beyond byte 184, so the value must be the new
    // object's own.
    EXPECT_EQ(b184->Block()->rotation, defaults.rotation);
    EXPECT_EQ(std::memcmp(b184->Block()->replace, defaults.replace, 52), 0);
    EXPECT_STREQ(b184->Text(), L"184 form");
    EXPECT_EQ(b184->Header().cbProps, 280u);

    // 200 bytes: the block cleared, then 200 read.
    Bytes wide200 = current;
    wide200.erase(wide200.begin() + 60 + 200, wide200.begin() + 60 + 280);
    Put32(wide200, 8, 200);
    auto* b200 = static_cast<BarcodeObject*>(Fresh(OBJ_BARCODE));
    ASSERT_EQ(ReadObjectStream(b200, wide200, TRUE), S_OK);
    EXPECT_EQ(b200->Block()->option1[0], 3u);
    // Here the bytes beyond 200 are cleared and not left at their defaults, so the rotation is 0
    // whatever a new object starts with.
    EXPECT_EQ(b200->Block()->rotation, 0u);

    // The 8-bit form of old label files: 136 bytes and 80 bytes of text.
    Bytes old(60 + 136 + 80, 0);
    // The copied header still says 8000 bytes of text although 80 follow. The 8-bit form must load
    // all the same.
    std::memcpy(old.data(), current.data(), 60);
    Put32(old, 8, 136);
    Put32(old, 60, BCK_EAN13);
    Put32(old, 64, 99);
    Put32(old, 68, 2);
    Put32(old, 72, 6);
    Put32(old, 60 + 24, static_cast<uint32_t>(-20));  // lfHeight
    // The font is an 8-bit LOGFONT at offset 24 of the block, whose face name starts 28 bytes in.
    // The zero-filled buffer supplies the terminator.
    std::memcpy(&old[60 + 24 + 28], "Courier", 7);
    Put32(old, 60 + 84, 1);
    std::memcpy(&old[60 + 96], "N\xE9##", 4);  // Latin-1 é
    Put32(old, 60 + 112, 41);
    Put32(old, 60 + 116, static_cast<uint32_t>(-2));
    Put32(old, 60 + 132, 1);
    // The text starts right behind the 136-byte block, one byte a character.
    std::memcpy(&old[60 + 136], "590123412345", 12);
    auto* b136 = static_cast<BarcodeObject*>(Fresh(OBJ_BARCODE));
    ASSERT_EQ(ReadObjectStream(b136, old, FALSE), S_OK);
    const BARCODE_PROPS& c = *b136->Block();
    EXPECT_EQ(c.kind, uint32_t(BCK_EAN13));
    EXPECT_EQ(c.barHeight, 99u);
    EXPECT_EQ(c.font.lfHeight, -20);
    EXPECT_STREQ(c.font.lfFaceName, L"Courier");
    EXPECT_EQ(c.rotation, 1u);
    EXPECT_STREQ(c.replace, L"N\x00E9##");
    EXPECT_EQ(c.number, 41u);
    EXPECT_EQ(c.increment, -2);
    EXPECT_EQ(c.serialOn, 1u);
    EXPECT_STREQ(b136->Text(), L"590123412345");
    // The header must give the sizes of the converted data, since the object is written from now
    // on with a 280-byte block and 8000 bytes of text.
    EXPECT_EQ(b136->Header().cbProps, 280u);
    EXPECT_EQ(b136->Header().cbText, 8000u);
}

// Builds the 452-byte block by hand and checks that name, font and switches are converted, while
// the address text in it is left out.
TEST_F(ObjectStreams, EarlierReturnAddressForm) {
    Bytes old(60 + 452, 0);
    auto* object = static_cast<ReturnAddressObject*>(Fresh(OBJ_RETURN_ADDRESS));
    // The header comes from a live object, so its size and kind are valid and the block size set
    // next is the one thing that differs.
    std::memcpy(old.data(), &object->Header(), 60);
    Put32(old, 8, 452);
    std::memcpy(&old[60], "Caf\xE9", 4);
    // The 8-bit LOGFONT starts at offset 76: height at 76, weight at 76 + 16, italic at 76 + 20 =
    // 96 and the face name at 76 + 28 = 104.
    Put32(old, 60 + 76, static_cast<uint32_t>(-13));
    Put32(old, 60 + 76 + 16, 700);
    old[60 + 96] = 1;  // italic
    std::memcpy(&old[60 + 104], "Times New Roman", 15);
    Put32(old, 60 + 136, 12);
    Put32(old, 60 + 140, 1);
    Put32(old, 60 + 144, 1);
    // Put there to show that it is dropped: the object must end with no text and with loadText
    // set.
    std::memcpy(&old[60 + 152], "ignored text", 12);
    ASSERT_EQ(ReadObjectStream(object, old, FALSE), S_OK);
    const RETADDR_PROPS& b = *object->Block();
    EXPECT_STREQ(b.name, L"Caf\x00E9");
    EXPECT_EQ(b.font.lfHeight, -13);
    EXPECT_EQ(b.font.lfWeight, 700);
    EXPECT_EQ(b.font.lfItalic, 1);
    EXPECT_STREQ(b.font.lfFaceName, L"Times New Roman");
    EXPECT_EQ(b.pointSize, 12u);
    EXPECT_EQ(b.firstBold, 1u);
    EXPECT_EQ(b.firstLarger, 1u);
    EXPECT_EQ(b.text[0], 0);
    EXPECT_EQ(b.loadText, 1u);
    EXPECT_EQ(object->Header().cbProps, 836u);
}

TEST_F(ObjectStreams, RefusalsLeaveTheStreamWhereItWas) {
    // One row describes one damaged stream: the kind of object that reads it, the form it is read
    // as, and the header values and length it is given.
    struct Refusal {
        int kind;
        BOOL currentForm;
        uint32_t cbProps, cbText;
        int cut;  // bytes taken off the end
        uint32_t headerKind, headerSize;
    };
    // Each row has one thing wrong. The kinds proper to the header are 8 for a frame, 4 for a bar
    // code and 6 for a return address. Sizes sit just outside the limits, such as 183 below the
    // 184-byte form and 281 above the current 280; 7999 is odd and cannot be whole wide
    // characters.
    const Refusal cases[] = {
        {OBJ_FRAME, TRUE, 12, 0, 0, 8, 60},
        {OBJ_FRAME, TRUE, 4, 0, 0, 8, 60},
        {OBJ_FRAME, TRUE, 8, 0, 3, 8, 60},
        {OBJ_FRAME, TRUE, 8, 0, 0, 4, 60},
        {OBJ_FRAME, TRUE, 8, 0, 0, 8, 64},
        {OBJ_BARCODE, TRUE, 183, 8000, 0, 4, 60},
        {OBJ_BARCODE, TRUE, 281, 8000, 0, 4, 60},
        {OBJ_BARCODE, TRUE, 0, 8000, 0, 4, 60},
        {OBJ_BARCODE, TRUE, 136, 8000, 0, 4, 60},
        {OBJ_BARCODE, FALSE, 280, 80, 0, 4, 60},
        {OBJ_BARCODE, TRUE, 280, 8002, 0, 4, 60},
        {OBJ_BARCODE, TRUE, 280, 7999, 0, 4, 60},
        {OBJ_BARCODE, TRUE, 280, 8000, 1, 4, 60},
        {OBJ_BARCODE, TRUE, 280, 8000, 0, 6, 60},
        {OBJ_RETURN_ADDRESS, TRUE, 835, 0, 0, 6, 60},
        {OBJ_RETURN_ADDRESS, FALSE, 836, 0, 0, 6, 60},
        {OBJ_RETURN_ADDRESS, TRUE, 836, 0, 10, 6, 60},
        {OBJ_RETURN_ADDRESS, TRUE, 836, 0, 0, 8, 60},
    };
    for (const Refusal& c : cases) {
        LabelObject* source = Fresh(c.kind);
        Bytes bytes = ObjectStreamBytes(source);
        bytes.resize(bytes.size() + 16, 0xEE);  // room for the larger sizes
        Put32(bytes, 0, c.headerSize);
        Put32(bytes, 4, c.headerKind);
        Put32(bytes, 8, c.cbProps);
        Put32(bytes, 12, c.cbText);
        // The stream is as long as its header claims, less the cut, so a wrong size is not refused
        // merely for missing bytes. A frame claiming 12 has 68 + 16 = 84 bytes, trimmed to 72; the
        // row with a cut of 3 ends at 65.
        bytes.resize(std::min(bytes.size(), size_t(60) + c.cbProps + c.cbText) - c.cut);
        LabelObject* object = Fresh(c.kind);
        // Copied before the read, to show that a refusal leaves the block untouched.
        const Bytes before(object->Props(), object->Props() + object->PropsSize());
        // Starts at a value no refusal should give, so the 0 checked below must have been written
        // by the read.
        uint64_t consumed = 99;
        HRESULT hr = ReadObjectStream(object, bytes, c.currentForm, &consumed);
        // S_FALSE is 1 and passes the SUCCEEDED test, so a caller must compare with S_OK to notice
        // a refusal.
        EXPECT_EQ(hr, S_FALSE) << c.kind << " " << c.cbProps << " " << c.cbText << " cut " << c.cut;
        EXPECT_EQ(consumed, 0u) << c.kind << " " << c.cbProps;
        if (c.kind != OBJ_RETURN_ADDRESS) {  // a return address drops its text in any case
            EXPECT_EQ(Bytes(object->Props(), object->Props() + before.size()), before) << c.kind << " " << c.cbProps;
        }
    }
}

// A stored label one of whose object streams its kind refuses (Read answers
// 1) does not load: the library takes 1 for the failure it is, shows the
// failed load once, and the label gets nothing of the stored one.
TEST_F(ObjectStreams, ALabelWithARefusedObjectDoesNotLoad) {
    // One change to one stored stream: four bytes written at an offset, then the end cut off.
    struct Damage {
        int slot;
        size_t offset;  // in the stream; 8 cbProps, 12 cbText
        uint32_t value;
        uint32_t cut;  // bytes taken off the end
    };
    // Slots follow the order in which the objects are added below: frame, bar code, return
    // address. In the row with the cut, 280 is the size already there, so the missing bytes are
    // the only damage.
    const Damage cases[] = {
        {0, 8, 12, 0},     // a frame block of another size
        {1, 8, 183, 0},    // a bar-code block below the earlier wide form
        {1, 12, 8002, 0},  // a bar-code text beyond its buffer
        {1, 8, 280, 100},  // a bar-code text cut short
        {2, 8, 452, 0},    // the old return-address size in the current form
    };
    const std::wstring path = orvtest::MakeTempDir(L"objrefused") + L"Labels.ovl";
    for (const Damage& d : cases) {
        // The rounds share one path, so the library of the round before is removed first.
        DeleteFileW(path.c_str());
        {
            Label source(&shell, nullptr, false);
            source.AddObject(OBJ_FRAME, nullptr);
            static_cast<BarcodeObject*>(source.AddObject(OBJ_BARCODE, nullptr))->SetText(L"12345");
            source.AddObject(OBJ_RETURN_ADDRESS, nullptr);
            CopyTextField(source.Header().szName, LIBRARY_NAME_CHARS, L"Damaged");
            Library lib(path.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Create());
            ASSERT_TRUE(lib.ReadIndex());
            // The label is written whole and the Library object ends with this block; the damage
            // is done to the file afterwards.
            ASSERT_TRUE(lib.WriteLabel(&source));
        }
        ASSERT_TRUE(RewriteStoredObject(path, L"Damaged", d.slot, [&](Bytes& bytes) {
            Put32(bytes, d.offset, d.value);
            bytes.resize(bytes.size() - d.cut);
        }));
        // In place before the read, and new in each round, so the count below covers this load
        // alone.
        OrvBoxRecorder boxes;
        Label target(&shell, nullptr, false);
        Library lib(path.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(true));
        EXPECT_FALSE(lib.ReadLabel(L"Damaged", &target)) << d.slot << " " << d.value;
        // One box for the whole load: the refusing object and the library must not both report it.
        ASSERT_EQ(boxes.size(), 1u) << d.slot << " " << d.value;
        EXPECT_EQ(boxes[0].id, IDS_CANNOT_READ_LABEL);
        EXPECT_STREQ(target.Header().szName, L"") << d.slot << " " << d.value;
    }
}

// Damaged streams may be refused or accepted, but reading must come back either way, and an object
// that was accepted must draw and write itself consistently.
TEST_F(ObjectStreams, FuzzRandomAndTruncatedStreams) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // round comes back on the next run.
    std::mt19937 rng(20241214);
    std::vector<Bytes> seeds;
    for (int kind : {OBJ_FRAME, OBJ_BARCODE, OBJ_RETURN_ADDRESS}) seeds.push_back(ObjectStreamBytes(Fresh(kind)));
    int accepted = 0, runs = 0;
    for (int round = 0; round < 600; ++round) {
        // The kinds take turns, which gives each of them 200 of the 600 rounds.
        const int which = round % 3;
        const int kind = which == 0 ? OBJ_FRAME : which == 1 ? OBJ_BARCODE : OBJ_RETURN_ADDRESS;
        Bytes bytes = seeds[static_cast<size_t>(which)];
        switch (rng() % 4) {
            // The new length runs from 60 to the full size, so the header is always whole. For a
            // frame of 68 bytes the remainder is 0 to 8, giving 60 to 68.
            case 0: bytes.resize(60 + rng() % (bytes.size() - 59)); break;  // truncated
            case 1:                                                         // sizes in the header
                // Two times in three the size is below 900, a range that holds the real block
                // sizes; otherwise it is any 32-bit number, to try sums that would overflow. The
                // text size works the same way around 8000.
                Put32(bytes, 8, rng() % 3 ? static_cast<uint32_t>(rng() % 900) : static_cast<uint32_t>(rng()));
                Put32(bytes, 12, rng() % 3 ? static_cast<uint32_t>(rng() % 9000) : static_cast<uint32_t>(rng()));
                break;
            case 2:  // flipped bytes anywhere
                // The header can be hit too, and one place may be hit more than once.
                for (int n = 0; n < 40; ++n) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
                break;
            case 3:  // random bytes behind a plausible header
                for (size_t i = 60; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(rng());
                break;
        }
        LabelObject* object = Fresh(kind);
        // Three reads in four use the current form and the rest the old one, whatever form the
        // bytes have.
        HRESULT hr = ReadObjectStream(object, bytes, rng() % 4 ? TRUE : FALSE);
        ++runs;
        if (hr != S_OK) continue;
        ++accepted;
        // What was accepted is whole: it draws, and it writes the sizes it says.
        object->Recompute();
        orv::MonoBitmap page;
        // Fresh has emptied the label, so the page prints this object and no other.
        ASSERT_TRUE(PrintLabel(label_.get(), &page));
        Bytes again = ObjectStreamBytes(object);
        // A header that kept sizes from the damaged stream, unlike those the object writes, would
        // show here.
        EXPECT_EQ(again.size(), 60 + object->Header().cbProps + object->Header().cbText);
    }
    EXPECT_EQ(runs, 600);
    // Without one accepted stream the checks on drawing and writing would never have run.
    EXPECT_GT(accepted, 0);
}

}  // namespace
