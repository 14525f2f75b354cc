// What the capture functions tell the library's DDE side.
#pragma once

// The last capture sent nothing (no memory, no address in its text).
void CapNoteNothingSent();
