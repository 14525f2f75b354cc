// Picture processing: preparation of an acquired image (flattening, first
// frame, vector to raster, size and depth caps) and rendering into the 1-bit
// bitmap a picture draws.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <stddef.h>
#include "Imaging.h"

#pragma pack(push, 4)
// The picture object's property block, stored as held in memory.
struct PICTURE_PROPS {
    wchar_t path[260];      // image file last chosen
    uint32_t dataForm;      // 2: a packed DIB follows the block
    uint32_t scaleMode;     // 0 actual size, 1 stretch, 2 best fit
    uint32_t source;        // 0 import, 1 reference, 2 screen, 3 clipboard, 4 camera
    uint32_t image;         // HIMG, in memory only
    uint32_t screenBitmap;  // in memory only
    int32_t imageRect[4];   // 0, 0, width - 1, height - 1 of the prepared image
    uint32_t frameStyle;    // outlines: 0, 1 or 2
    uint32_t dither;        // 0 none, 1 Burkes, 2 Floyd-Steinberg, 3 Bayer
    uint32_t reserved564;
    uint32_t rotation;   // quarter turns
    int32_t brightness;  // -5..5
    int32_t contrast;    // -5..5
    uint32_t reserved580;
    uint32_t trackSize;  // outlines follow the fitted picture
    uint32_t reserved588;
    uint32_t reserved592;
    uint32_t prepared;
    uint32_t cameraButton;
    uint32_t reserved604;
    uint32_t reserved608;
    uint32_t brightnessOn;
    uint32_t contrastOn;
};
#pragma pack(pop)
static_assert(sizeof(PICTURE_PROPS) == 620, "PICTURE_PROPS is 620 bytes");
static_assert(offsetof(PICTURE_PROPS, dataForm) == 520, "dataForm");
static_assert(offsetof(PICTURE_PROPS, imageRect) == 540, "imageRect");
static_assert(offsetof(PICTURE_PROPS, frameStyle) == 556, "frameStyle");
static_assert(offsetof(PICTURE_PROPS, rotation) == 568, "rotation");
static_assert(offsetof(PICTURE_PROPS, trackSize) == 584, "trackSize");
static_assert(offsetof(PICTURE_PROPS, prepared) == 596, "prepared");
static_assert(offsetof(PICTURE_PROPS, brightnessOn) == 612, "brightnessOn");

// Grey levels of a DIB's colour table.
struct PALETTE_GRAYS {
    int count;
    int grey[256];
    int minimum, maximum;
    BOOL valid;
};

// Prepares block->image and returns the image that replaces it (the given one
// is closed); sets imageRect. privateCopy: 1 for files and the camera.
HIMG PreparePictureBitmap(PICTURE_PROPS* block, BOOL privateCopy);
// A new 1-bit bitmap of the rectangle's size (dots, exclusive right and
// bottom), or null. divisor: the label's screen divisor (1 when printing);
// gamma: the printer's gamma in tenths, applied when printing and 10..50.
HBITMAP RenderPictureBitmap(const PICTURE_PROPS* block, const RECT* rect, BOOL printing, int divisor, int gamma);
// Which part of the image (inclusive rectangle) goes into which part of the frame.
void FitPictureRect(RECT* source, RECT* frame, const RECT* image, int scaleMode);
// The image itself, or an adjusted image that replaces it (the given one closed).
HIMG AdjustBrightnessContrast(HIMG image, const PICTURE_PROPS* block);
BOOL GetPaletteGrays(HGLOBAL dib, PALETTE_GRAYS* table);
int GetDibColorCount(const BITMAPINFOHEADER* header);
HIMG CreateCanvasImage(int width, int height, int bits);
HBITMAP CreateBlankDibSection(int width, int height, int bits);

// Inspects one image (taking it over) and composes the frame to prepare:
// transparency and alpha flattened on the background, the first GIF frame on
// its logical screen.
class ImageProbe {
public:
    explicit ImageProbe(HIMG image);
    ~ImageProbe();
    ImageProbe(const ImageProbe&) = delete;
    ImageProbe& operator=(const ImageProbe&) = delete;

    HIMG ComposeFrame();  // the given image or the composed one; the probe keeps both
    BOOL InitGifCanvas();
    char* GetOptionNames();  // caller frees with delete[]; null when none

    UniqueImage image;
    UniqueImage composed;
    UniqueImage canvas;
    int pageCount = 0;
    uint16_t logicalWidth = 0, logicalHeight = 0;
    BOOL raster = FALSE, animatedGif = FALSE, alpha = FALSE, transparency = FALSE, backgroundOption = FALSE;
    COLORREF background = RGB(255, 255, 255);

private:
    BOOL ReadOption(const char* name, void* buffer, DWORD size);
};
