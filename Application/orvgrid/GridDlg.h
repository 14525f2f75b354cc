// The row selection and mapping dialog.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "DialogBase.h"
#include "GridCtrl.h"
#include "OdbcData.h"
#include "orvgrid.h"

struct GridDlgArgs {
    DWORD flags = 0;
    const GRID_TEXTS* texts = nullptr;
    const wchar_t* fields = L"";
    const wchar_t* categories = L"";
    DWORD* categoryMask = nullptr;
    const wchar_t* source = L"";
    const OdbcConnection* db = nullptr;  // set for an ODBC source
    BSTR* result = nullptr;
    HINSTANCE module = nullptr;  // holds the dialog templates
};

class CGridDlg : public DialogBase {
public:
    explicit CGridDlg(const GridDlgArgs& args) : a_(args) {}

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND ctl) override;
    LRESULT OnNotify(NMHDR* hdr) override;
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;

private:
    void Fill(CSimpleEnum& reader);
    void BuildMappingRow(int mapRow);
    void UpdateButtons();
    void BuildResult();
    void ToggleHeaderRow();
    void LoadTable();
    void FitToContents();
    void OnSize(int cx, int cy);
    int FixedRows() const { return (a_.flags & SG_FIRSTROWHEADER) ? 2 : 1; }

    GridDlgArgs a_;
    GridCtrl* grid_ = nullptr;
    int cx_ = 0, cy_ = 0;
    std::wstring headerCaption_ = L"Your Data", mappingCaption_ = L"Map To Label";
    std::map<std::wstring, std::wstring> nameToId_, idToName_;
    std::shared_ptr<std::vector<std::wstring>> names_;
};

// Pieces of the dialog's logic that stand alone.
std::wstring LowerText(const std::wstring& s);
std::wstring TrimText(const std::wstring& s);
// Each run of CR and LF becomes one blank; a run at the end goes.
std::wstring FoldLineBreaks(const std::wstring& s);
// "a","b""c": fields quoted, quotes doubled; a field of quotes only (or
// empty) without the enclosing quotes, so that the CSV reader gets it back.
std::wstring QuoteFields(const std::vector<std::wstring>& fields);
