// Part of orvutil.h; include that header, not this one.
// Test hooks: a test sets them in its own process, through this one call.
// Nothing else (no environment variable, no setting) changes what a box or
// the USB device search does, so a shipped program always shows its boxes and
// looks for real devices.
#pragma once

// A message box as it would be shown.
typedef struct ORV_MSGBOX_RECORD {
    int nStringId;              // the box's string id; 0 when shown by text
    const wchar_t* pszText;     // the text as it would be shown
    const wchar_t* pszCaption;  // the message title
    UINT uType;                 // MB_* style
    HWND hOwner;                // the owner the box would have
} ORV_MSGBOX_RECORD;
// Answers a box: the result is the button pressed.
typedef int(CALLBACK* ORV_MSGBOX_HOOK)(const ORV_MSGBOX_RECORD* box, void* user);

typedef struct ORV_TEST_HOOKS {
    // While set, every OrvUtil box goes to the hook instead of the screen.
    ORV_MSGBOX_HOOK messageBox;
    void* messageBoxUser;
    // While set, the USB device search and the opening of device and pipe
    // paths go through it (USB_DEVICE_SEAM, OrvDetect.h).
    const USB_DEVICE_SEAM* usbDevices;
} ORV_TEST_HOOKS;

// Replaces the process's test hooks (NULL: none) and gives the ones set
// before in *previous (when not NULL), so that a scope can put them back.
void ORVAPI OrvSetTestHooks(const ORV_TEST_HOOKS* hooks, ORV_TEST_HOOKS* previous);
// The hooks set now (all empty unless a test set them).
void ORVAPI OrvGetTestHooks(ORV_TEST_HOOKS* hooks);
