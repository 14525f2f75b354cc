// The picture object: construction, drawing, the stream and the edit commands.
#include "Picture.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "Capture.h"
#include "Label.h"
#include "LibraryFormat.h"
#include "ObjectDialogs.h"
#include "OrvStorage.h"
#include "orvutil.h"

namespace {

// Keeps one image of the imaging library in the property block and turns it into pixels, stream
// bytes and clipboard data. New images from a file, the clipboard or the camera go through
// TakeImage, which prepares them on a copy of the block, lets the old image go and has Recompute
// rebuild the cached screen bitmap; Read fills the block from a stream instead. Draw uses the
// cached bitmap on screen and renders afresh for print. The handle in the block belongs to the
// object, so code that overwrites the block must first settle what becomes of the old handle.
const ContextMenuRow kPictureMenu[] = {{ID_CONTEXT_EDIT_KIND + OBJ_PICTURE, ID_CONTEXT_EDIT_KIND + OBJ_PICTURE, 0},
                                       {ID_CONTEXT_DELETE, ID_CONTEXT_DELETE, 0},
                                       {ID_CONTEXT_TO_FRONT, ID_CONTEXT_TO_FRONT, 0},
                                       {ID_CONTEXT_PROPERTIES, ID_CONTEXT_PROPERTIES, 0},
                                       {0, 0, CONTEXT_MENU_END}};

// Built up from the lowest byte, so the pointer needs no alignment: the bytes 2C 01 00 00 give
// 300. Each byte is widened before its shift, since a top byte of 80 or more would not fit a
// signed int.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A packed DIB a picture stores: a 40-byte uncompressed header, its colour
// table and every pixel row within the n bytes stored. Anything else is a
// damaged stream, refused before it is handed on.
bool PlausibleDib(const uint8_t* dib, uint32_t n) {
    if (n < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER h;
    // Copied to a local because the bytes need not be aligned for the header type.
    std::memcpy(&h, dib, sizeof h);
    // An exact header size shuts out the longer header versions, and BI_RGB means that no colour
    // masks follow the header.
    if (h.biSize != sizeof h || h.biPlanes != 1 || h.biCompression != BI_RGB) return false;
    // A negative height is allowed and means rows stored from the top down; only the one value
    // without a positive 32-bit counterpart is refused.
    if (h.biWidth < 1 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    const uint32_t bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    // At 8 bits or fewer a count of 0 stands for the full table, so 4 bits give 16 entries. At 24
    // and 32 bits the count is taken as it stands, and 0 means no table.
    const uint64_t colours = bits <= 8 && h.biClrUsed == 0 ? (1u << bits) : h.biClrUsed;
    if (colours > (bits <= 8 ? (1u << bits) : 256u)) return false;
    const uint64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    // Rows are padded to 4 bytes: a width of 10 at 24 bits is 240 bits, (240 + 31) / 32 gives 8
    // words, hence 32 bytes.
    const uint64_t stride = (static_cast<uint64_t>(h.biWidth) * bits + 31) / 32 * 4;
    // The sum cannot wrap: width and height of 2147483647 at 32 bits still stay below 2 to the
    // power of 64. Bytes left over behind the pixels are accepted.
    return sizeof h + colours * 4 + stride * height <= n;
}

// The stored picture rectangle lies within the image (it is the prepared
// image's own size).
bool RectWithinImage(const PICTURE_PROPS* b, const BITMAPINFOHEADER* info) {
    if (!info) return false;
    const int64_t w = info->biWidth, h = info->biHeight < 0 ? -static_cast<int64_t>(info->biHeight) : info->biHeight;
    const int32_t* r = b->imageRect;
    // Right and bottom are the last pixels inside, not one past them: an image of 200 by 100
    // allows at most 0, 0, 199, 99.
    return r[0] >= 0 && r[1] >= 0 && r[0] <= r[2] && r[1] <= r[3] && r[2] < w && r[3] < h;
}

}  // namespace

// Zeroing comes first so that every field has a known value, with no image and PICSRC_IMPORT as
// the source. The data form has to be 2, the only one Read accepts.
void DefaultPictureBlock(PICTURE_PROPS* block) {
    std::memset(block, 0, sizeof *block);
    block->dataForm = 2;
    block->scaleMode = 2;
    block->dither = 1;
}

// The old layout is a path of 260 ANSI bytes, sixteen 32-bit values from 260, a word of flags at
// 324 and four more values from 328, which makes 344 bytes. The caller must supply them all, as no
// length is passed.
void ConvertOldPictureBlock(const uint8_t* old, PICTURE_PROPS* block) {
    WidenAnsiField(block->path, MAX_PATH, reinterpret_cast<const char*>(old), 260);
    // The loop writes through this pointer beyond dataForm itself, so the order and the 4-byte
    // spacing of the sixteen fields in the block must stay as they are.
    uint32_t* fields = &block->dataForm;  // 520 .. 580: sixteen u32 in order
    for (int i = 0; i < 16; ++i) fields[i] = Le32(old + 260 + 4 * i);
    const uint32_t flags = Le32(old + 324);
    // A flag bit that is set becomes all ones here, while the property page stores 1 in trackSize.
    // Test such a field for nonzero and not for one value.
    block->trackSize = (flags & 1) ? 0xFFFFFFFFu : 0;
    block->reserved588 = (flags & 2) ? 0xFFFFFFFFu : 0;
    block->reserved592 = (flags & 4) ? 0xFFFFFFFFu : 0;
    block->prepared = (flags & 8) ? 0xFFFFFFFFu : 0;
    block->cameraButton = 0;
    block->reserved604 = Le32(old + 328);
    block->reserved608 = Le32(old + 332);
    block->brightnessOn = Le32(old + 336);
    block->contrastOn = Le32(old + 340);
}

PictureObject::PictureObject(int slot, const RECT* dots, Label* owner) : LabelObject(owner) {
    // When Init fails the object stays without page procedure and defaults, which is one reason
    // why the other methods test Block() before they use it.
    if (!Init(OBJ_PICTURE, slot, PICTURE_PROPS_SIZE)) return;
    SetPageProc(PicturePropertiesDlgProc);
    if (dots)
        SetDeviceRect(*dots);
    else
        SetLabelRect(RECT{0, 0, 33000, RELATIVE_UNITS});
    ComputeDeviceRect();
    size_t size = 0;
    // Defaults from the settings count only at exactly the size of the block; otherwise the
    // built-in ones are used.
    const uint8_t* defaults = owner ? owner->Store().DefaultBlock(OBJ_PICTURE, &size) : nullptr;
    if (defaults && size == PICTURE_PROPS_SIZE)
        std::memcpy(Props(), defaults, size);
    else
        DefaultPictureBlock(Block());
    // Handles of another picture are never taken over with the defaults.
    Block()->image = 0;
    Block()->screenBitmap = 0;
    Block()->cameraButton = 0;
    // With no image yet this settles the device rectangle and leaves the screen bitmap empty.
    Recompute();
}

// The guard closes the handle when its scope ends. LetGo is not used here, so a list set by
// KeepReplacedImages is not touched while the object goes away.
PictureObject::~PictureObject() {
    if (Block() && Block()->image) {
        UniqueImage image(Block()->image);
        Block()->image = 0;
    }
}

// Never below 1, because Draw divides by the result.
int PictureObject::Divisor() const {
    const int d = Owner() ? Owner()->Geometry().divisor : 1;
    return d >= 1 ? d : 1;
}

int PictureObject::Gamma() const { return Owner() ? Owner()->Printer().nGamma : 0; }

// Draw does not check whether the cached bitmap is up to date, so a change to the block or the
// rectangle shows on screen only after this has run.
void PictureObject::Recompute() {
    ComputeDeviceRect();
    // A picture without an image draws nothing, also when a cancelled sheet
    // put back the empty block under a bitmap of the image it had taken.
    if (!Block() || !Block()->image) {
        screen_.reset();
        return;
    }
    screen_.reset(RenderPictureBitmap(Block(), &device, FALSE, Divisor(), Gamma()));
}

void PictureObject::Draw(HDC dc, BOOL printing) {
    PICTURE_PROPS* b = Block();
    if (!b || !dc) return;
    const int w = device.right - device.left, h = device.bottom - device.top;
    // The target is addressed in printer dots, but the cached bitmap is smaller by the divisor:
    // 600 dots at divisor 3 are read from 200 bitmap pixels. Print works at full size, hence 1.
    const int d = printing ? 1 : Divisor();
    // Cleared on each draw, so that HitsCameraButton finds a button only if the last draw put one
    // there.
    b->cameraButton = 0;
    if (printing && b->image) {
        orv::UniqueBitmap rendered(RenderPictureBitmap(b, &device, TRUE, 1, Gamma()));
        orv::UniqueDC mem(CreateCompatibleDC(dc));
        if (rendered && mem) {
            // Declared after the DC and the bitmap and so undone before both: a bitmap still
            // selected into a DC cannot be deleted.
            orv::SelectGuard select(mem.get(), rendered.get());
            // The AND leaves what is already on the label wherever the picture is white, and puts
            // ink where it is black.
            BitBlt(dc, device.left, device.top, w, h, mem.get(), 0, 0, SRCAND);
        }
    } else if (!printing && screen_) {
        orv::UniqueDC mem(CreateCompatibleDC(dc));
        if (mem) {
            orv::SelectGuard select(mem.get(), screen_.get());
            StretchBlt(dc, device.left, device.top, w, h, mem.get(), 0, 0, w / d, h / d, SRCAND);
        }
    }
    if (printing || b->source != PICSRC_CAMERA) return;
    const int bw = w < CAMERA_BUTTON_WIDTH ? w : CAMERA_BUTTON_WIDTH;
    const int bh = h < CAMERA_BUTTON_HEIGHT ? h : CAMERA_BUTTON_HEIGHT;
    if (bw <= 0 || bh <= 0) return;
    // Width goes in the upper 16 bits and height in the lower: 26 by 21 gives 1703957. As 0 stands
    // for no button, empty sizes have returned before this.
    b->cameraButton = static_cast<uint32_t>(bw) << 16 | static_cast<uint32_t>(bh);
    orv::UniqueBitmap face(LoadCameraButtonFace(CaptureBusy()));
    orv::UniqueDC mem(CreateCompatibleDC(dc));
    if (face && mem) {
        orv::SelectGuard select(mem.get(), face.get());
        // The face is enlarged by the divisor, so 26 pixels cover 78 dots at divisor 3.
        // HitsCameraButton repeats the offset of 10 and this factor; change them together.
        StretchBlt(dc, device.left + 10, device.top + 10, bw * d, bh * d, mem.get(), 0, 0, bw, bh, SRCCOPY);
    }
}

// Unpacks the size Draw stored. The right and bottom edges are outside: with the picture's left at
// 100 and divisor 3, a button 26 wide is hit from 110 to 187.
bool PictureObject::HitsCameraButton(POINT dots) const {
    const PICTURE_PROPS* b = Block();
    if (!b || !b->cameraButton) return false;
    const int d = Divisor();
    const int bw = static_cast<int>(b->cameraButton >> 16), bh = static_cast<int>(b->cameraButton & 0xFFFF);
    const int x = device.left + 10, y = device.top + 10;
    return dots.x >= x && dots.x < x + bw * d && dots.y >= y && dots.y < y + bh * d;
}

// Stores the block, a 4-byte image size and then that many DIB bytes, the order in which Read
// takes them. A size of 0 stands for no image or for a reference, whose file Read opens again by
// its path.
HRESULT PictureObject::Write(IStream* stream, BOOL) {
    PICTURE_PROPS* b = Block();
    if (!b) return E_POINTER;
    orv::UniqueGlobal dib;
    uint32_t n = 0;
    if (b->source != PICSRC_REFERENCE && b->image) {
        // Preparing changes the live block, not just the stored copy. It has to come before the
        // export and before the block is copied, as Read compares the stored rectangle with the
        // stored image.
        if (!b->prepared) {
            b->image = PreparePictureBitmap(b, FALSE);
            b->prepared = 1;
        }
        dib.reset(pfnImgGetDIB(b->image, 1, 0));
        // A picture whose image cannot be exported is not stored as one
        // without image: the store fails.
        if (CHECK_IMAGING(ImgGetDIB) || !dib) return E_FAIL;
        // GlobalSize may give more than was asked for at allocation; the surplus is stored too,
        // and PlausibleDib lets it pass.
        n = static_cast<uint32_t>(GlobalSize(dib.get()));
        b->dataForm = 2;
    }
    // Handles mean nothing outside this process: stored as zeros.
    PICTURE_PROPS stored = *b;
    stored.image = 0;
    stored.screenBitmap = 0;
    stored.cameraButton = 0;
    HRESULT hr = orv::stg::WriteExact(stream, &stored, PICTURE_PROPS_SIZE);
    ShellLogf(Shell(), ShellLog::Debug, L"Image size = %d\n", static_cast<int>(n));
    if (SUCCEEDED(hr)) hr = orv::stg::WriteExact(stream, &n, sizeof n);
    if (SUCCEEDED(hr) && n > 0) {
        orv::GlobalLockGuard<const uint8_t> bits(dib.get());
        hr = bits ? orv::stg::WriteExact(stream, bits.get(), n) : E_FAIL;
    }
    return FAILED(hr) ? hr : S_OK;
}

// S_FALSE marks contents that are refused, so a caller must compare with S_OK; SUCCEEDED would
// take a damaged picture for a good one.
HRESULT PictureObject::Read(IStream* stream, BOOL currentForm) {
    const uint32_t expected = currentForm ? PICTURE_PROPS_SIZE : PICTURE_PROPS_OLD;
    if (!StoredKindMatches() || header.cbProps != expected) {
        ShellLogf(Shell(), ShellLog::Error, L"Info size %d should be %d in Picture::Read\n",
                  static_cast<int>(header.cbProps), PICTURE_PROPS_SIZE);
        return S_FALSE;
    }
    if (!Block() && !ResizeProps(PICTURE_PROPS_SIZE)) return E_OUTOFMEMORY;
    // Read into a copy, so that a stream which ends within the block leaves the present picture as
    // it was.
    PICTURE_PROPS block = *Block();
    HRESULT hr;
    if (currentForm) {
        hr = ReadObjectBytes(stream, &block, PICTURE_PROPS_SIZE);
    } else {
        uint8_t old[PICTURE_PROPS_OLD];
        hr = ReadObjectBytes(stream, old, sizeof old);
        if (hr == S_OK) ConvertOldPictureBlock(old, &block);
    }
    if (hr != S_OK) return hr;
    // The path comes from the stream and may lack its terminator, which later string calls rely
    // on.
    block.path[MAX_PATH - 1] = 0;
    // Handle values from a stream belong to another process or an earlier run and must never be
    // drawn or closed here.
    block.image = 0;
    block.screenBitmap = 0;
    block.cameraButton = 0;
    // Must come before the block is overwritten, or the handle of the present image would be lost
    // without being closed.
    DropImage();
    *Block() = block;
    // From here on the header describes the block in memory, which has the current size even when
    // the old form was read.
    header.cbProps = PICTURE_PROPS_SIZE;
    header.cbText = 0;
    PICTURE_PROPS* b = Block();
    if (b->dataForm != 2) {
        if (Shell()) Shell()->ShowMessage(ShellBox::Error, IDS_PICTURE_DAMAGED, nullptr);
        ShellLogf(Shell(), ShellLog::Error, L"Picture data form %u is unknown\n", b->dataForm);
        return S_FALSE;
    }
    uint32_t n = 0;
    hr = ReadObjectBytes(stream, &n, sizeof n);
    if (hr != S_OK) return hr;
    ShellLogf(Shell(), ShellLog::Debug, L"Image size = %d\n", static_cast<int>(n));
    if (n == 0) {
        // No image stored, so nothing may follow: data there mean the size is wrong.
        if (StreamHolds(stream, 1)) {
            ShellLogf(Shell(), ShellLog::Error, L"Picture::Read: image size 0 before image data\n");
            return S_FALSE;
        }
        // A reference whose file cannot be opened still reads as S_OK: the label loads, and the
        // picture has no image.
        if (b->source == PICSRC_REFERENCE) {
            HIMG image = OpenImageFile(b->path);
            if (!CHECK_IMAGING(ImgOpenSolo) && image) {
                // Prepared as when the file was chosen: the print then depends
                // only on the file, not on whether the label was reopened.
                b->image = image;
                // The call finds the image in the block and its result replaces it, so the handle
                // has to be stored there first.
                b->image = PreparePictureBitmap(b, TRUE);
                b->prepared = 1;
            } else {
                UniqueImage drop(image);
            }
        }
        return S_OK;
    }
    // The size is checked against what the stream holds before anything is
    // allocated from it; the data must start as a DIB this picture wrote.
    if (!StreamHolds(stream, n)) {
        ShellLogf(Shell(), ShellLog::Error, L"Picture::Read: image size %u is past the stream\n", n);
        return S_FALSE;
    }
    orv::UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, n));
    if (!memory) return E_OUTOFMEMORY;
    {
        // The lock ends with this inner scope, before the memory is handed over to the library.
        orv::GlobalLockGuard<uint8_t> bits(memory.get());
        if (!bits) return E_OUTOFMEMORY;
        hr = orv::stg::ReadExact(stream, bits.get(), n);
        if (hr == S_OK && !PlausibleDib(bits.get(), n)) {
            ShellLogf(Shell(), ShellLog::Error, L"Picture::Read: the image data are no DIB\n");
            hr = S_FALSE;
        }
    }
    if (hr != S_OK) return hr;
    b->image = pfnImgFromDIB(memory.release());  // the library owns the memory now
    if (CHECK_IMAGING(ImgFromDIB) || !b->image) {
        b->image = 0;
        return S_FALSE;
    }
    const BITMAPINFOHEADER* info = pfnImgGetInfo(b->image, nullptr);
    if (info) ShellLogf(Shell(), ShellLog::Debug, L"Bitmap header size = %d\n", static_cast<int>(info->biSize));
    // The rectangle came with the block and is checked only now, against the size the library
    // reports for the image it really built.
    if (!RectWithinImage(b, info)) {
        ShellLogf(Shell(), ShellLog::Error, L"Picture::Read: the picture rectangle is not the image's\n");
        DropImage();
        return S_FALSE;
    }
    Recompute();
    return S_OK;
}

// With a list set, the handle is added to it and its owner must close it or put it back. Without
// one the guard closes the handle at the end of the scope.
void PictureObject::LetGo(HIMG image) {
    if (!image) return;
    if (keptImages_) {
        keptImages_->push_back(image);
        return;
    }
    UniqueImage close(image);
}

// Does not mark the label modified, as Read uses it too; the clear command does that itself.
void PictureObject::DropImage() {
    PICTURE_PROPS* b = Block();
    if (b && b->image) {
        LetGo(b->image);
        b->image = 0;
    }
    screen_.reset();
    if (Owner()) Owner()->InvalidateLabelWindow();
}

// The image belongs to the picture from the call on, whatever the result, so a caller must not
// close it after a false.
bool PictureObject::TakeImage(HIMG image, BOOL privateCopy) {
    PICTURE_PROPS* b = Block();
    if (!b) {
        UniqueImage drop(image);
        return false;
    }
    if (!image) {
        DropImage();
        return false;
    }
    // Prepared aside: an image that cannot be prepared leaves the picture
    // as it was.
    PICTURE_PROPS prepared = *b;
    prepared.image = image;
    prepared.image = PreparePictureBitmap(&prepared, privateCopy);
    if (!prepared.image) return false;
    prepared.prepared = 1;
    // The old image goes only once the new one is ready, and before the assignment below
    // overwrites its handle. LetGo accepts 0 for a picture that had none.
    LetGo(b->image);
    *b = prepared;
    Recompute();
    if (Owner()) Owner()->MarkLabelModified();
    return true;
}

// Only the pointer is stored. The list must outlive its use here, and null has to be set before it
// is destroyed.
void PictureObject::KeepReplacedImages(std::vector<HIMG>* kept) { keptImages_ = kept; }

// Answers the menu table or the edit mask for the two queries and 0 for everything else, handled
// or not. The argument matters only to the edit cases, as the parent window of the dialog.
INT_PTR PictureObject::HandleMessage(INT_PTR argument, int code) {
    PICTURE_PROPS* b = Block();
    if (!b) return 0;
    switch (code) {
        case OBJMSG_CONTEXT_MENU: return reinterpret_cast<INT_PTR>(kPictureMenu);
        case ID_EDIT_CUT:
            // Copy must run first, because clearing gives up the image that is to be copied.
            HandleMessage(argument, ID_EDIT_COPY);
            HandleMessage(argument, ID_EDIT_CLEAR);
            return 0;
        case ID_EDIT_COPY: {
            WaitCursor wait;
            if (b->image) {
                pfnImgToClipboard(b->image);
                CHECK_IMAGING(ImgToClipboard);
            }
            return 0;
        }
        case ID_EDIT_PASTE: {
            WaitCursor wait;
            HIMG pasted = pfnImgFromClipboard();
            // A paste that brings no image changes nothing (its failure is shown).
            if (CHECK_IMAGING(ImgFromClipboard) || !pasted) {
                UniqueImage drop(pasted);
                return 0;
            }
            const uint32_t source = b->source;
            // Set before the call so that the copy of the block made by TakeImage carries it. If
            // the image is not taken the old source returns, since the old image is still there.
            b->source = PICSRC_CLIPBOARD;
            if (!TakeImage(pasted, FALSE)) b->source = source;
            if (Owner()) Owner()->InvalidateLabelWindow();
            return 0;
        }
        case ID_EDIT_DELETE:
            // Posted and not called directly, so that the object is not deleted while its own
            // method is running.
            if (Shell() && Shell()->MainWindow()) PostMessageW(Shell()->MainWindow(), WM_COMMAND, ID_OBJECT_DELETE, 0);
            return 0;
        case ID_EDIT_CLEAR: {
            WaitCursor wait;
            // Noted before DropImage clears the handle: emptying a picture that is already empty
            // must not mark the label modified.
            const bool had = b->image != 0;
            DropImage();
            if (had && Owner()) Owner()->MarkLabelModified();
            return 0;
        }
        case OBJMSG_QUERY_EDIT: {
            // An empty picture takes a paste too.
            const INT_PTR paste = IsClipboardFormatAvailable(CF_DIB) ? EDITMASK_PASTE : 0;
            if (!b->image) return paste;
            // With an image and a DIB on the clipboard the mask is 0x5C0; without an image it is
            // 0x100 or 0.
            return EDITMASK_CUT | EDITMASK_COPY | EDITMASK_DELETE | paste;
        }
        case ID_CONTEXT_EDIT_KIND + OBJ_PICTURE:
        case OBJMSG_EDIT:
        // A newly created picture has no image, so it goes straight to the dialog that fetches
        // one.
        case OBJMSG_CREATED:
            DoDialogBox(reinterpret_cast<HWND>(argument), ChangePictureDlgProc, IDD_CHANGE_PICTURE,
                        reinterpret_cast<LPARAM>(this));
            return 0;
    }
    return 0;
}

bool PictureObject::CaptureFromCamera(HWND owner) {
    ShellLogf(Shell(), ShellLog::Info, L"Capturing image...\n");
    // Set before the repaint, because Draw asks for the state when it picks the button face.
    // UpdateWindow then paints at once, before the modal dialog opens.
    SetCaptureBusy(true);
    if (Owner()) Owner()->InvalidateLabelWindow();
    if (Shell() && Shell()->LabelEditWindow()) UpdateWindow(Shell()->LabelEditWindow());
    // The dialog stores its DIB through this pointer. Null after it closes means that nothing was
    // captured, and the present image stays.
    HGLOBAL dib = nullptr;
    DoDialogBox(owner, CameraDlgProc, IDD_CAPTURE_PICTURE, reinterpret_cast<LPARAM>(&dib));
    bool taken = false;
    if (!dib) {
        ShellLogf(Shell(), ShellLog::Info, L"Image capture failed!\n");
    } else {
        HIMG image = pfnImgFromDIB(dib);  // the library owns the DIB now
        if (!CHECK_IMAGING(ImgFromDIB) && image) {
            taken = TakeImage(image, TRUE);
            if (taken) ShellLogf(Shell(), ShellLog::Info, L"Image captured.\n");
        } else {
            UniqueImage drop(image);
            DropImage();
        }
    }
    // Reached on every path through the method, so the button cannot stay on its busy face.
    SetCaptureBusy(false);
    if (Owner()) Owner()->InvalidateLabelWindow();
    if (Shell() && Shell()->MainWindow()) SetFocus(Shell()->MainWindow());
    return taken;
}

// The ids of a group must be consecutive. Callers subtract the first id to get the stored index,
// so a group with nothing checked counts as index 0.
int GetCheckedRadio(HWND dialog, int first, int last) {
    for (int id = first; id <= last; ++id)
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) return id;
    return first;
}

BOOL ChooseImageFile(HWND owner, PICTURE_PROPS* block) {
    wchar_t folder[MAX_PATH];
    CopyTextField(folder, MAX_PATH, block->path);
    // Cut at the last backslash, C:\Art\logo.png gives C:\Art as the starting folder. A path
    // without one gives an empty folder, and null is passed instead.
    wchar_t* slash = std::wcsrchr(folder, L'\\');
    if (slash)
        *slash = 0;
    else
        folder[0] = 0;
    wchar_t* filter = GetImageFileFilter();
    CHECK_IMAGING(ImgGetExt);
    // The dialog writes to this copy, so cancelling leaves the path in the block unchanged.
    wchar_t file[MAX_PATH];
    CopyTextField(file, MAX_PATH, block->path);
    std::wstring title = GetResourceString(IDS_CHOOSE_PICTURE);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    const BOOL chosen = GetOpenFileNameW(&ofn);
    if (filter) {
        // The filter is a pointer into a locked global block, so its handle is looked up before it
        // is unlocked and freed. This waits until the dialog has finished with the string and
        // happens whether or not a file was chosen.
        HGLOBAL memory = GlobalHandle(filter);
        GlobalUnlock(memory);
        GlobalFree(memory);
    }
    if (chosen) CopyTextField(block->path, MAX_PATH, file);
    return chosen;
}

void AcquirePicture(HWND dialog, PICTURE_PROPS* block, PictureObject* picture) {
    if (!block || !picture) return;
    switch (GetCheckedRadio(dialog, IDC_PICTURE_FROM_FILE, IDC_PICTURE_FROM_CAMERA)) {
        case IDC_PICTURE_FROM_FILE:
        case IDC_PICTURE_FILE_REFERENCE: {
            // A cancelled file dialog returns before the path, the source or the image is touched.
            if (!ChooseImageFile(dialog, block)) return;
            const bool reference = IsDlgButtonChecked(dialog, IDC_PICTURE_FILE_REFERENCE) == BST_CHECKED;
            if (Label* label = picture->Owner()) {
                size_t size = 0;
                auto* defaults = reinterpret_cast<PICTURE_PROPS*>(label->Store().DefaultBlock(OBJ_PICTURE, &size));
                // The chosen path goes into the default block as well. The constructor copies that
                // block, so the file dialog of the next new picture starts in the same folder.
                if (defaults && size == PICTURE_PROPS_SIZE) CopyTextField(defaults->path, MAX_PATH, block->path);
            }
            block->source = reference ? PICSRC_REFERENCE : PICSRC_IMPORT;
            HIMG image = OpenImageFile(block->path);
            if (CHECK_IMAGING(ImgOpenSolo) || !image) {
                UniqueImage drop(image);
                picture->DropImage();
                return;
            }
            picture->TakeImage(image, TRUE);
            return;
        }
        case IDC_PICTURE_FROM_SCREEN: {
            ShellServices* shell = picture->Shell();
            // Only a snapshot taken is pasted: a cancelled one leaves the
            // clipboard as it was, which is no snapshot.
            if (ScreenSnapshot(shell ? shell->MainWindow() : nullptr)) picture->HandleMessage(0, ID_EDIT_PASTE);
            // Set after the paste, which has put PICSRC_CLIPBOARD there.
            block->source = PICSRC_SCREEN;
            return;
        }
        case IDC_PICTURE_FROM_CLIPBOARD: picture->HandleMessage(0, ID_EDIT_PASTE); return;
        case IDC_PICTURE_FROM_CAMERA:
            if (picture->CaptureFromCamera(dialog)) block->source = PICSRC_CAMERA;
            return;
    }
}
