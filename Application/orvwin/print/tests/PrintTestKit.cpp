/*
 * Sets up a printer and label objects for print tests, turns GDI bitmaps into plain dots and
 * records the jobs that a print run delivers. The printer is written into the shell's settings,
 * and the bar code and frame are sized from the label's print width and height. For each job
 * RecordingSink::Deliver copies the record, has BitmapDots expand its bitmap, and then either
 * forwards the job or answers by itself. Recording comes before the answer, so failed jobs are
 * kept too.
 */
#include "PrintTestKit.h"

#include <algorithm>

#include <cstring>

#include "OrvHandle.h"
#include "OrvMonoBitmap.h"
#include "HandOver.h"

void SetTestPrinter(DocumentShell* shell, int model, const wchar_t* name, const wchar_t* port) {
    const bool dpi300 = model == ORV_MODEL_C4 || model == ORV_MODEL_C5;
    shell->SetPrinter(model, dpi300 ? 11811 : 8000, dpi300 ? 576 : 384);
    PRINTER_SETUP& p = shell->store.settings.printer;
    // Set after SetPrinter, so this value is the one that stays.
    p.dwFlags = dpi300 ? 0x100 : 0;
    memset(p.szPrinterName, 0, sizeof p.szPrinterName);
    memset(p.szPort, 0, sizeof p.szPort);
    wcsncpy(p.szPrinterName, name, 123);
    wcsncpy(p.szPort, port, 127);
}

BarcodeObject* AddTestBarcode(Label* label, bool serial, uint32_t start) {
    const int w = label->PrintWidth(), h = label->PrintHeight();
    RECT r = {w / 8, h / 8, w - w / 8, h / 2};
    BarcodeObject* b = static_cast<BarcodeObject*>(label->AddObject(OBJ_BARCODE, &r));
    if (!b) return nullptr;
    // The whole rectangle: a new object takes its height from the default
    // bar height, which a test's settings leave 0.
    b->SetDeviceRect(r);
    BARCODE_PROPS* p = b->Block();
    p->kind = BCK_CODE128;
    p->narrow = 2;
    p->wide = 4;
    if (serial) {
        wcscpy(p->replace, L"###");
        p->number = start;
        p->increment = 1;
        p->serialOn = 1;
        b->SetText(L"###");
    } else {
        b->SetText(L"ITEM 42");
    }
    // Kind, bar widths and serial fields are written straight into the block, so Recompute has to
    // come after them.
    b->Recompute();
    return b;
}

LabelObject* AddTestFrame(Label* label) {
    RECT r = {0, 0, label->PrintWidth() - 1, label->PrintHeight() - 1};
    return label->AddObject(OBJ_FRAME, &r);
}

std::vector<uint8_t> BitmapDots(HBITMAP bitmap, int* width, int* height) {
    BITMAP info = {};
    GetObjectW(bitmap, sizeof info, &info);
    *width = info.bmWidth;
    *height = info.bmHeight;
    std::vector<uint8_t> dots;
    // On failure the result is empty although width and height are already set, so callers must
    // check the vector before indexing.
    if (info.bmWidth <= 0 || info.bmHeight <= 0) return dots;
    const int stride = orv::MonoStride(info.bmWidth);
    std::vector<uint8_t> rows((size_t)stride * info.bmHeight);
    orv::MonoDibInfo dib = orv::MonoDibHeader(info.bmWidth, info.bmHeight, orv::RowOrder::TopDown);
    orv::UniqueDC dc(CreateCompatibleDC(nullptr));
    if (GetDIBits(dc.get(), bitmap, 0, info.bmHeight, rows.data(), dib.get(), DIB_RGB_COLORS) != info.bmHeight)
        return dots;
    const bool oneIsWhite = dib.OneIsWhite();
    dots.resize((size_t)info.bmWidth * info.bmHeight);
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < info.bmWidth; ++x) {
            const bool set = (rows[(size_t)y * stride + x / 8] & (0x80 >> (x % 8))) != 0;
            // Black is 1 whichever way the colour table runs: a set bit counts as a dot when index
            // 1 is not white, a clear bit when it is.
            dots[(size_t)y * info.bmWidth + x] = set != oneIsWhite ? 1 : 0;
        }
    return dots;
}

// Job 2 waits pauses[0], job 3 pauses[1], and later jobs reuse the last entry; the first does not
// wait.
bool RecordingSink::Deliver(PRINT_INFO* job) {
    // A pause between jobs paces real deliveries, as a user's prints come.
    if (!jobs.empty() && !pauses.empty()) Sleep(pauses[std::min(jobs.size() - 1, pauses.size() - 1)]);
    RecordedJob r;
    r.info = *job;
    r.dots = BitmapDots(PrintInfoBitmap(job), &r.width, &r.height);
    jobs.push_back(r);
    if (forward_) {
        const bool ok = PrintOneLabel(job);
        // The record was copied before the hand-over, so the resulting error code has to be
        // brought over.
        jobs.back().info.nErrorCode = job->nErrorCode;
        return ok;
    }
    // The job is already in the list, so its size is this job's 1-based number. Forwarded jobs do
    // not get here, and failFrom has no effect on them.
    if (failFrom && (int)jobs.size() >= failFrom) {
        job->nErrorCode = failCode;
        return false;
    }
    job->nErrorCode = 0;
    return true;
}
