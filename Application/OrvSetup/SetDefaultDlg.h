// "Set Printer Default": tests a C-family printer on COM1..COM4 and stores
// the serial speed it starts with. English only, like its template.
#pragma once
#include "DefaultSpeed.h"
#include "DialogBase.h"

class SetDefaultDlg : public DialogBase, private SpeedHost {
public:
    // portIndex 0..4 and speedIndex 0..5 as the command line chose them.
    SetDefaultDlg(HINSTANCE module, int portIndex, int speedIndex, bool debug)
        : module_(module), port_(portIndex), wanted_(speedIndex), debug_(debug), speed_(*this) {}
    INT_PTR Run(HWND owner = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND ctl) override;

private:
    void Status(const wchar_t* line) override;
    bool Debug() const override { return debug_; }
    bool PortCheck();
    bool SpeedCheck();
    void ClearStatus();
    void RunAction(bool set);

    HINSTANCE module_;
    int port_;
    int wanted_;
    bool debug_;
    bool busy_ = false;  // a Test or Set runs; the status lines let clicks through
    DefaultSpeed speed_;
};
