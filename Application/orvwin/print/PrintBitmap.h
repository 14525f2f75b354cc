// The designer's entry into the printer command stream.
#pragma once
#include "PrintInfo.h"

// Builds the command stream of the job's label bitmap. Returns a moveable
// global block (unlocked; the caller frees it) with cbData set to its used
// size, or NULL: without a bitmap or scratch memory (no error code set), or
// when the conversion failed (nErrorCode set; no partial stream is returned).
HGLOBAL ConvertPrintBitmap(PRINT_INFO* pi);

// Runs the stream over dots already prepared (1 = dot). Same result rules.
HGLOBAL BuildPrintStream(PRINT_INFO* pi, const struct PrintDots& dots);

// The job fields the stream reads, taken from the record.
struct PrintStreamJob PrintJobFromInfo(const PRINT_INFO* pi);
