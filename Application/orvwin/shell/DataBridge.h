// Data exchange over the designer: its current label as a DataLabel, the
// shell's services as a DataDesigner, the DDE server's life, and the Import,
// Export and Print from Data File commands.
#pragma once
#include <windows.h>
#include <string>

#include "DataDesigner.h"

class Label;

// A designer label seen by data exchange; the label is borrowed.
class DesignerDataLabel : public DataLabel {
public:
    explicit DesignerDataLabel(Label* label = nullptr) : label_(label) {}
    void Attach(Label* label) { label_ = label; }
    Label* Get() const { return label_; }

    LabelHeader& Header() override;
    LibraryObject* Object(int slot) override;
    ContactRecord* Contact() override;
    LibraryObject* AddObject(uint32_t kind) override;
    std::unique_ptr<ContactRecord> NewContact() override;
    void TakeStored(const LabelHeader& header, std::unique_ptr<ContactRecord> contact,
                    LibraryObject* const (&slots)[LIBRARY_OBJECT_SLOTS]) override;

    int AddressTextSlot(bool last) override;
    int PictureSlot() override;
    std::wstring Text(int slot) override;
    bool KeepParagraphFormats(int slot) override;
    bool SetText(int slot, const wchar_t* text, bool keepFormats) override;
    bool SaveText(int slot) override;
    void RestoreText(int slot) override;
    void TrimEmptyLines(int slot) override;
    bool PasteClipboardText(int slot) override;
    void CommitText(int slot) override;
    int AddressLayout(int slot) override;
    void SetAddressLayout(int slot, int layout) override;
    void DiscardPicture(int slot) override;
    void Clear() override;
    std::unique_ptr<ContactRecord> SwapContact(std::unique_ptr<ContactRecord> record) override;
    void SetOnScreen(bool onScreen) override;
    std::wstring Description() override;

private:
    Label* label_;
    bool savedModified_[LIBRARY_OBJECT_SLOTS] = {};  // the editor's flag at SaveText
};

// The designer's data exchange: its one DataDesigner (over App()).
DataDesigner& DesignerData();

// The DDE command server "Kalto_ORV_Server", started at start-up and stopped
// at shutdown; start-up goes on when it cannot start.
bool StartDdeServer();
void StopDdeServer();

// GetODBCDrivers of ORVGRID.DLL: one line per driver; empty when there is
// none or ODBC cannot start.
std::wstring OdbcDriverList();

// Command 6201: the open-file dialog over the import kinds, then the grid
// import or the import wizard.
void ShowImportWizard(HWND owner);
// Command 6202: the export wizard.
void ShowExportWizard(HWND owner);
// Print from Data File: the merge-print wizard.
void ShowMergePrintWizard(HWND owner);
