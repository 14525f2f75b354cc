// IMGMAN81.DLL: the imaging library the designer binds at run time.
// Every entry is __stdcall and exported by its plain name. Each call sets the
// status that ImgGetStatus answers (IMG_OK on success).
#pragma once
#include <windows.h>
#include <stdint.h>

#ifndef IMGAPI
#define IMGAPI __stdcall
#endif

// An image: an opaque 32-bit value, 0 for none. Closed exactly once.
typedef uint32_t HIMG;

// Status codes (ImgGetStatus).
enum {
    IMG_OK = 1,
    IMG_BAD_HANDLE = 2,  // not an open image, or a bad argument
    IMG_NO_MEMORY = 3,
    IMG_FILE_ERROR = 4,     // the file cannot be opened or read
    IMG_BAD_FORMAT = 6,     // unknown or unsupported file format
    IMG_BAD_DATA = 9,       // corrupt or truncated image data
    IMG_NO_CLIPBOARD = 10,  // no picture on the clipboard, or it cannot be used
    IMG_NO_OPTION = 11,
    IMG_UNSUPPORTED = 12  // an operation this image's format does not offer
};
// Result of ImgOptionNames/ImgOptionValue when asked for the size only.
#define IMG_SIZE_ONLY 6

// ImgGetInfo flags.
#define IMGF_VECTOR 0x8u  // drawn, not stored as pixels (EMF, WMF)
#define IMGF_ALPHA 0x10u  // 32-bit pixels carry alpha

// ImgCopy modes.
#define IMG_COPY_FAST 0x0u       // nearest pixel
#define IMG_COPY_RESAMPLE 0x20u  // area average when shrinking true-colour images

// ImgReduceColors dither modes for two colours.
#define IMG_DITHER_BAYER 1
#define IMG_DITHER_BURKES 2
#define IMG_DITHER_FLOYD 4
#define IMG_DITHER_NONE 8

// ImgMergeImage modes.
#define IMG_MERGE_COPY 0x10007u
#define IMG_MERGE_ALPHA 0x11007u
#define IMG_MERGE_TRANS_RGB 0x100u  // trans: COLORREF that is not drawn
#define IMG_MERGE_TRANS_IDX 0x400u  // trans: palette index that is not drawn
#define IMG_MERGE_TRANS_SET 0x800u  // trans: address of a TRANSPARENCY_IDX_ARRAY value

// Option value types (ImgOptionValue).
#define IMG_OPT_BYTES 1
#define IMG_OPT_UINT 2
#define IMG_OPT_TEXT 3

// Rectangles are inclusive: right and bottom name the last pixel.
// Positive rotation angles (hundredths of a degree) turn counter-clockwise,
// as GDI's escapement does for text.

#ifdef __cplusplus
extern "C" {
#endif

#define IMG_ENTRIES(X)                                                                                      \
    X(int, ImgInit, (void))                                                                                 \
    X(int, ImgShutdown, (void))                                                                             \
    X(int, ImgGetStatus, (void))                                                                            \
    X(HIMG, ImgOpenSolo, (const wchar_t* path, const wchar_t* options))                                     \
    X(HGLOBAL, ImgGetExt, (void))                                                                           \
    X(int, ImgClose, (HIMG image))                                                                          \
    X(const BITMAPINFOHEADER*, ImgGetInfo, (HIMG image, DWORD * flags))                                     \
    X(HIMG, ImgCopy, (HIMG image, int width, int height, const RECT* source, DWORD mode))                   \
    X(int, ImgDrawImage, (HIMG image, HDC dc, const RECT* dest, const RECT* source))                        \
    X(HIMG, ImgFromDIB, (HGLOBAL dib))                                                                      \
    X(HGLOBAL, ImgGetDIB, (HIMG image, int packed, int reserved))                                           \
    X(HBITMAP, ImgGetDDB, (HIMG image, HDC dc))                                                             \
    X(HIMG, ImgFromDIBSection, (HBITMAP section))                                                           \
    X(HIMG, ImgRotate, (HIMG image, int angle, DWORD flags))                                                \
    X(HIMG, ImgReduceColors, (HIMG image, int colors, DWORD mode))                                          \
    X(int, ImgGamma, (HIMG image, int tenths))                                                              \
    X(int, ImgToClipboard, (HIMG image))                                                                    \
    X(HIMG, ImgFromClipboard, (void))                                                                       \
    X(int, ImgPageCount, (HIMG image, int* count))                                                          \
    X(int, ImgGetPage, (HIMG image, int* page))                                                             \
    X(int, ImgSetPage, (HIMG image, int page))                                                              \
    X(int, ImgOptionNames, (HIMG image, char* buffer, DWORD* size))                                         \
    X(int, ImgOptionValue, (HIMG image, const char* name, void* buffer, DWORD* type, DWORD* size))          \
    X(int, ImgMergeImage, (HIMG dest, HIMG source, DWORD mode, int opacity, int x, int y, ULONG_PTR trans)) \
    X(int, ImgRect, (HIMG image, const RECT* rect, COLORREF color))

#ifdef IMGMAN_BUILD
#define IMG_DECLARE(ret, name, args) ret IMGAPI name args;
IMG_ENTRIES(IMG_DECLARE)
#undef IMG_DECLARE
#endif

// Pointer types for callers that resolve the entries by name: PFN_ImgInit, ...
#define IMG_PFN(ret, name, args) typedef ret(IMGAPI* PFN_##name) args;
IMG_ENTRIES(IMG_PFN)
#undef IMG_PFN

#ifdef __cplusplus
}
#endif
