// The picture object (kind 3): an image of the imaging library, prepared once
// when it is taken, drawn through a cached 1-bit screen bitmap and rendered
// afresh at the printer's resolution for print. It stores its property block
// and the prepared image as a packed DIB.
#pragma once
#include <windows.h>
#include <cstdint>
#include <vector>

#include "Imgproc.h"
#include "LabelObject.h"
#include "OrvHandle.h"

#define PICTURE_PROPS_SIZE 620
#define PICTURE_PROPS_OLD 344  // the 8-bit form of older files, read only

// Edit-menu mask bits.
enum { EDITMASK_CUT = 0x40, EDITMASK_COPY = 0x80, EDITMASK_PASTE = 0x100, EDITMASK_DELETE = 0x400 };

// Picture sources (PICTURE_PROPS.source).
enum { PICSRC_IMPORT = 0, PICSRC_REFERENCE = 1, PICSRC_SCREEN = 2, PICSRC_CLIPBOARD = 3, PICSRC_CAMERA = 4 };

// The block's defaults when the settings hold none.
void DefaultPictureBlock(PICTURE_PROPS* block);
// The 344-byte form converted (the path through the ANSI code page).
void ConvertOldPictureBlock(const uint8_t* old, PICTURE_PROPS* block);
// Size of the camera button face in pixels.
enum { CAMERA_BUTTON_WIDTH = 26, CAMERA_BUTTON_HEIGHT = 21 };

class PictureObject : public LabelObject {
public:
    PictureObject(int slot, const RECT* dots, Label* owner);
    ~PictureObject() override;

    void Draw(HDC dc, BOOL printing) override;
    bool InkIsDrawn() const override { return true; }
    void DrawInk(HDC dc) override { Draw(dc, TRUE); }
    void Recompute() override;
    HRESULT Write(IStream* stream, BOOL asFormat) override;
    HRESULT Read(IStream* stream, BOOL currentForm) override;
    INT_PTR HandleMessage(INT_PTR argument, int code) override;

    PICTURE_PROPS* Block() const { return reinterpret_cast<PICTURE_PROPS*>(Props()); }
    HBITMAP ScreenBitmap() const { return screen_.get(); }
    // Replaces the image by one the picture takes over (0: none), prepares
    // it (privateCopy as for PreparePictureBitmap), recomputes and marks the
    // label modified. Without an image the screen bitmap goes too; an image
    // that cannot be prepared is closed and the picture stays as it was.
    bool TakeImage(HIMG image, BOOL privateCopy);
    // Closes the image and drops the screen bitmap; repaints.
    void DropImage();
    // While kept is set, images the picture lets go of are added to it
    // instead of being closed (the property sheet can then put the block
    // back with the image it held); null closes them again.
    void KeepReplacedImages(std::vector<HIMG>* kept);
    // Takes a new image from the camera (Capture Picture dialog); true when one was taken.
    bool CaptureFromCamera(HWND owner);
    // Whether a point (printer dots) falls on the camera button drawn last.
    bool HitsCameraButton(POINT dots) const;

private:
    int Divisor() const;
    int Gamma() const;
    // Closes an image the picture no longer holds, or keeps it (see above).
    void LetGo(HIMG image);
    orv::UniqueBitmap screen_;
    std::vector<HIMG>* keptImages_ = nullptr;
};

// The first checked radio button among first..last, else first.
int GetCheckedRadio(HWND dialog, int first, int last);
// The open-file dialog for an image; the chosen file replaces block->path.
BOOL ChooseImageFile(HWND owner, PICTURE_PROPS* block);
// Takes a new image from the source checked in the dialog (IDC_PICTURE_FROM_FILE to IDC_PICTURE_FROM_CAMERA).
void AcquirePicture(HWND dialog, PICTURE_PROPS* block, PictureObject* picture);

// Change Picture (15200, parameter: the picture), the Picture Properties
// page (10000) and Advanced Image Attributes (10300, parameter: the block).
extern const DLGPROC ChangePictureDlgProc;
INT_PTR CALLBACK PicturePropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
extern const DLGPROC AdvancedImageDlgProc;
