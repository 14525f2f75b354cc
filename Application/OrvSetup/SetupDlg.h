// The dialogs of the main path: the main dialog with its three connection
// buttons, the About box and the two connection instruction dialogs.
#pragma once
#include "BitmapStatic.h"
#include "DialogBase.h"
#include "Detect.h"
#include "ResText.h"
#include "OrvHandle.h"
#include "resource.h"

// The main dialog's window class: a second start finds the first one's
// window by it, whatever language its caption is in.
#define ORVSELECT_MAIN_CLASS L"ORVSELECT_Main"
// Held while the main dialog path runs.
#define ORVSELECT_MUTEX L"OrvSelectMutex"

class SetupDlg : public DialogBase, private StatusSink {
public:
    explicit SetupDlg(HINSTANCE module) : module_(module), text_(module) {}
    // Registers the window class of template IDD_SETUP.
    static bool RegisterClass(HINSTANCE module);
    INT_PTR Run(HWND owner = nullptr) { return DoModal(module_, IDD_SETUP, owner); }

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND ctl) override;
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;

private:
    typedef int (*SearchFn)(ResText& text, StatusSink& status);

    void SetStatus(const wchar_t* text) override;
    void OnSerial();
    void OnUsb();
    void OnNetwork();
    void PrinterBox(const wchar_t* device, int stringId);
    // Runs a search on a thread of its own; the dialog goes on answering and
    // shows the status lines as they come, its buttons off until it is over.
    void RunSearch(SearchFn search);

    HINSTANCE module_;
    ResText text_;
    orv::UniqueIcon bigIcon_, smallIcon_;
    bool searching_ = false;
    int closeAsked_ = 0;  // the button of a close made during a search
};

class AboutDlg : public DialogBase {
public:
    explicit AboutDlg(HINSTANCE module) : module_(module), text_(module) {}
    INT_PTR Run(HWND owner);

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND ctl) override;

private:
    HINSTANCE module_;
    ResText text_;
};

// The serial and USB instruction dialogs: two steps, a picture and OK.
struct ConnectTexts {
    int templateId, captionId, step1Control, step1Id, step2Control, step2Id, pictureControl, bitmapId;
};
extern const ConnectTexts kSerialConnect, kUsbConnect;

class ConnectDlg : public DialogBase {
public:
    ConnectDlg(HINSTANCE module, const ConnectTexts& texts) : module_(module), texts_(texts), text_(module) {}
    INT_PTR Run(HWND owner) { return DoModal(module_, texts_.templateId, owner); }

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND ctl) override;

private:
    HINSTANCE module_;
    const ConnectTexts& texts_;
    ResText text_;
    BitmapStatic picture_;
};
