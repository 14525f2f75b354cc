// What the objects' tests and tools share: a label type in the catalogue of
// the public data folder (put back afterwards), printers by resolution, and
// drawing a label for print into a 1-bit bitmap.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DocumentShell.h"
#include "Imaging.h"
#include "Label.h"
#include "OrvMonoBitmap.h"
#include "OrvStorage.h"

// Replaces the catalogue with one label type (id 1, 54 x 100 mm, printable
// 48 mm across) and puts the old file back when destroyed.
class TestCatalogue {
public:
    TestCatalogue();
    // The same with the type of another code, listed under name.
    TestCatalogue(const std::wstring& code, const wchar_t* name);
    ~TestCatalogue();
    TestCatalogue(const TestCatalogue&) = delete;
    TestCatalogue& operator=(const TestCatalogue&) = delete;

private:
    std::wstring path_;
    bool existed_ = false;
    std::vector<unsigned char> bytes_;
};

// The label-type code's group of two millimetre values (the first in the
// low 6 bits, the second above them) with its check symbol.
std::wstring LabelTypeGroup(int first, int second);

// A shell whose printer has that resolution: 203 dpi (model 0x80, 8000 dots
// per metre, 384-dot head) or 300 dpi (model 0x4000, 11811, 576 dots).
void UsePrinter(DocumentShell* shell, int dpi);

// Boxes of OrvUtil answered OK (and written to stderr) in a tool or test
// process; then the imaging library loaded as the designer's start-up does.
bool LoadImagingForTests();

// For tests that show dialogs: the common controls, the language module as
// OrvUtil's resource module, and the imaging library. False when a step failed.
bool PrepareDialogTests();

// The bytes of an object's stream as the library writes it (the 60-byte
// header, then Write); empty when the writing failed.
std::vector<unsigned char> ObjectStreamBytes(LabelObject* object);
// Reads a stream into an object as the library does: the stored header over
// the object's, then Read. Read's result, and how far it read after the header.
HRESULT ReadObjectStream(LabelObject* object, const std::vector<unsigned char>& bytes, BOOL currentForm,
                         uint64_t* consumed = nullptr);

// The storage of a stored label (or format) in a library file, open for
// writing, with the storages above it: the root commits it, and a child is
// only usable while its parent is open.
struct StoredLabel {
    orv::ComPtr<IStorage> root, labels, label;
};
bool OpenStoredLabel(const std::wstring& path, const wchar_t* label, int collection, StoredLabel* out);

// Rewrites the stream of an object slot of a stored label (or format) in a
// library file: change gets the stream's bytes and alters them in place.
bool RewriteStoredObject(const std::wstring& path, const wchar_t* label, int slot,
                         const std::function<void(std::vector<unsigned char>&)>& change,
                         int collection = LIBRARY_LABELS);

// The texts first..last of the language module ORV32ENU.DLL, answered by
// the shell as the designer's would.
void LoadLanguageStrings(ShellRecorder* shell, int first, int last);

// A packed 8-bit grey DIB of w x h pixels, grey(x, y) from the top row
// down, and an image of the imaging library made of one (null on failure).
std::vector<unsigned char> GreyDib(int w, int h, const std::function<int(int, int)>& grey);
HIMG ImageOfDib(const std::vector<unsigned char>& dib);

// The number of black dots of a bitmap.
int DarkDots(const orv::MonoBitmap& bitmap);

// The label's objects drawn for print (each object's Draw with printing on)
// into a white bitmap of the printable area.
bool PrintLabel(Label* label, orv::MonoBitmap* out);
