// The shell the document's and the objects' tests hand their labels: a
// recorder with real settings (defaults, then the printer the test picks),
// the standard object kinds and the label library at a path of the test's.
#pragma once
#include <memory>
#include <string>

#include "Label.h"
#include "Library.h"
#include "Settings.h"
#include "ShellRecorder.h"

class DocumentShell : public ShellRecorder {
public:
    // A printer of that model and resolution (dots per metre).
    explicit DocumentShell(int model = ORV_MODEL_B1, int dotsPerMetre = 8000, int headWidth = 384);
    void SetPrinter(int model, int dotsPerMetre, int headWidth);
    void SetLibraryPath(const std::wstring& path);

    LabelObject* NewLabelObject(int kind, int slot, const RECT* dots, Label* owner) override;
    Library* OpenCurrentLibrary(int kind, bool readOnly) override;
    void CloseLibrary(Library* library) override;
    int PointsToDots(int points) override;
    int DotsToPoints(int dots) override;

    SettingsStore store;
    int libraryOpens = 0;
};

// A label type as the catalogue holds it, in millimetres.
LABEL_DATA MakeType(int width, int length, int printWidth, int printLength, int offsetX, int offsetY, int indent,
                    int flags);
