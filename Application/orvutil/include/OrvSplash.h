// Part of orvutil.h; include that header, not this one.
#pragma once

// Shows (show nonzero) the bitmap "SPLASH_KDI" of module centred and top-most,
// or closes the splash (show 0). Message boxes close it first; a click too.
int ORVAPI DisplaySplash(HINSTANCE module, int show);
