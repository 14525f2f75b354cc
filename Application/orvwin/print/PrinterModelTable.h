// The current printer models named four ways: model bit, model number,
// driver family and Windows driver name. Header-only so that every program
// that translates between them (the designer, the printer selection program)
// holds the same constant table.
#pragma once
#include <stdint.h>
#include <wchar.h>

struct PrinterModelInfo {
    uint32_t model;             // a single bit; 0 ends the table
    const wchar_t* number;      // model number
    const wchar_t* family;      // driver family; shared families list both numbers
    const wchar_t* driverName;  // Windows printer driver
};

static const PrinterModelInfo kPrinterModels[] = {
    {0x8000, L"C5", L"C5", L"Orvane Printer C5"},    {0x4000, L"C4", L"C4", L"Orvane Printer C4"},
    {0x2000, L"C3", L"B3/C3", L"Orvane Printer C3"}, {0x1000, L"C2", L"B1/C2", L"Orvane Printer C2"},
    {0x0800, L"C1", L"A1/C1", L"Orvane Printer C1"}, {0x0400, L"B3", L"B3/C3", L"Orvane Printer B3"},
    {0x0020, L"B2", L"B2", L"Orvane Printer B2"},    {0x0080, L"B1", L"B1/C2", L"Orvane Printer B1"},
    {0x0010, L"A2", L"A2", L"Orvane Printer A2"},    {0x0040, L"A1", L"A1/C1", L"Orvane Printer A1"},
    {0x0008, L"X", L"X", L"Orvane Printer X"},       {0, L"", L"", nullptr},
};

class PrinterModelTable {
public:
    PrinterModelTable() {}
    ~PrinterModelTable() {}

    // Each lookup returns the found row's model bit and copies the row into
    // *info, or returns 0 and leaves *info untouched.
    uint32_t GetInfoFromModel(uint32_t model, PrinterModelInfo* info) const {
        for (const PrinterModelInfo* r = kPrinterModels; r->model; ++r)
            if (r->model == model) return Found(r, info);
        return 0;
    }
    uint32_t GetInfoFromModelString(const wchar_t* number, PrinterModelInfo* info) const {
        if (!number) return 0;
        for (const PrinterModelInfo* r = kPrinterModels; r->model; ++r)
            if (SameText(r->number, number)) return Found(r, info);
        return 0;
    }
    // Shared families give the first row in table order: the C-series model.
    uint32_t GetInfoFromFamily(const wchar_t* family, PrinterModelInfo* info) const {
        if (!family) return 0;
        for (const PrinterModelInfo* r = kPrinterModels; r->model; ++r)
            if (SameText(r->family, family)) return Found(r, info);
        return 0;
    }
    uint32_t GetInfoFromDriverName(const wchar_t* name, PrinterModelInfo* info) const {
        if (!name) return 0;
        for (const PrinterModelInfo* r = kPrinterModels; r->model; ++r)
            if (SameText(r->driverName, name)) return Found(r, info);
        return 0;
    }

private:
    static uint32_t Found(const PrinterModelInfo* r, PrinterModelInfo* info) {
        if (info) *info = *r;
        return r->model;
    }
    // The table holds ASCII only, so a plain ASCII case fold is exact.
    static bool SameText(const wchar_t* a, const wchar_t* b) {
        for (;; ++a, ++b) {
            wchar_t x = *a, y = *b;
            if (x >= L'a' && x <= L'z') x = (wchar_t)(x - 32);
            if (y >= L'a' && y <= L'z') y = (wchar_t)(y - 32);
            if (x != y) return false;
            if (!x) return true;
        }
    }
};
