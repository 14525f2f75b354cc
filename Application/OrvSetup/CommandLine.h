// The program's command line: nothing (the main dialog), or an optional
// "/Debug" and "/Default" with an optional port and default speed.
#pragma once

enum class StartMode {
    MainDialog,  // no arguments
    SetDefault,  // "/Default": the default speed dialog
    Invalid,     // an error box, then the usage box
};

struct StartOptions {
    StartMode mode = StartMode::MainDialog;
    bool debug = false;
    int portIndex = 0;               // 0 none, 1..4 for COM1..COM4
    int speedIndex = 0;              // 0 none, 1..5 for 9600..115200
    const wchar_t* error = nullptr;  // the box's text when Invalid
};

// Only the first kMaxCommandLine - 1 characters of a longer line are read.
constexpr int kMaxCommandLine = 256;

StartOptions ParseCommandLine(const wchar_t* line);

// Port names by index ("Unknown", "COM1".."COM4") and speed names by index
// ("Unknown", "9600".."115200"); out-of-range indexes give "Unknown".
const wchar_t* PortName(int index);
const wchar_t* SpeedName(int index);
constexpr int kPortCount = 4;
constexpr int kSpeedCount = 5;

// The texts of the command-line boxes.
#define ORVSELECT_ERROR_CAPTION L"ORVSelect Error"
extern const wchar_t kUsageText[];
