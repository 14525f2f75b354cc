// Linear kinds of the draw tool. Options: check, text, marks (0/1), ratio,
// font (lfHeight of the text font), face.
#include <cstring>
#include "../Barcode1D.h"
#include "../Barcode1DEncode.h"
#include "BcDraw.h"

// Defined in BcDraw.cpp; the common header does not declare it.
std::string BcDrawEscape(const std::string& s);

namespace {

// One linear kind with its engine type. The two flags are only defaults, used when the request has
// no check or marks option.
struct LinearKind {
    const char* name;
    int type;
    bool check;  // the designer's addCheckDigit
    bool marks;  // the designer's bit 0 of options
};

const LinearKind kLinear[] = {
    {"ean13", bc1d::kEan13, true, true},        {"upca", bc1d::kUpcA, true, true},
    {"upce", bc1d::kUpcE, true, true},          {"code39", bc1d::kCode39, false, false},
    {"code128", bc1d::kCode128, false, false},  {"gs1-128", bc1d::kGs1_128, false, true},
    {"itf", bc1d::kItf, false, false},          {"codabar", bc1d::kCodabar, false, false},
    {"postnet5", bc1d::kPostnet5, true, false}, {"postnet11", bc1d::kPostnet11, true, false},
    {"rm4scc", bc1d::kRm4scc, true, false},
};

const LinearKind* Find(const std::string& name) {
    for (const LinearKind& k : kLinear)
        if (name == k.name) return &k;
    return nullptr;
}

// Turns the request into the engine's parameter record: zeroed, then given the engine's defaults,
// then overwritten by the options. DrawLinear and DefaultRect both go through here, so the
// measured and the drawn symbol have the same settings.
void Fill(const LinearKind& k, const BcDrawRequest& req, BARCODE1D_PARAMS* p) {
    std::memset(p, 0, sizeof *p);
    Init1DBarcodeParams(p);
    p->code = k.type;
    // Every type numbered from kPostnet5 up counts as postal and shows no text unless asked.
    bool postal = k.type >= bc1d::kPostnet5;
    p->showText = req.Opt("text", postal ? 0 : 1);
    p->addCheckDigit = req.Opt("check", k.check ? 1 : 0);
    p->ratio = req.Opt("ratio", 0);
    if (req.Opt("marks", k.marks ? 1 : 0)) p->options |= BC1D_OPT_MARGIN_MARKS;
    // Data too long for the record is cut to leave room for the terminating zero.
    size_t n = req.data.size() < sizeof(p->data) - 1 ? req.data.size() : sizeof(p->data) - 1;
    std::memcpy(p->data, req.data.data(), n);
    p->data[n] = 0;
}

LOGFONTW Font(const BcDrawRequest& req) {
    LOGFONTW lf = {};
    lf.lfHeight = req.Opt("font", 8);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = NONANTIALIASED_QUALITY;
    auto it = req.opts.find("face");
    std::string face = it == req.opts.end() ? "Arial" : it->second;
    // The limit leaves the last element of the zeroed face name as its terminator.
    MultiByteToWideChar(CP_ACP, 0, face.c_str(), -1, lf.lfFaceName, LF_FACESIZE - 1);
    return lf;
}

// Draws, or only measures when dc is null, and reports what the engine left in the record.
bool DrawLinear(HDC dc, const RECT& rect, const BcDrawRequest& req, BcDrawResult* res) {
    const LinearKind* k = Find(req.kind);
    if (!k) return false;
    BARCODE1D_PARAMS p;
    Fill(*k, req, &p);
    LOGFONTW lf = Font(req);
    res->error = Draw1DBarcode(dc, &rect, &lf, &p, 1, req.dpi, req.dpi);
    res->width = p.width;
    res->height = p.height;
    // The module pattern for the result line comes from a second encoding, with the type, data,
    // check digit and ratio the drawing used. The data is read up to its first zero byte.
    bc1d::Symbol s = bc1d::EncodeSymbol(p.code, std::string(p.data), p.addCheckDigit != 0, p.ratio);
    res->info = " modules=" + std::to_string(p.moduleCount) +
                " pattern=" + (s.pattern.empty() ? std::string("-") : s.pattern) +
                " text=" + (p.text[0] ? BcDrawEscape(p.text) : std::string("-"));
    return true;
}

// Nominal size where the type has one; otherwise 0.38 mm a module, 15 mm high.
RECT DefaultRect(const BcDrawRequest& req) {
    RECT r = {0, 0, 0, 1500};
    const LinearKind* k = Find(req.kind);
    if (!k) return r;
    BARCODE1D_PARAMS p;
    Fill(*k, req, &p);
    Measure1DBarcode(nullptr, k->type, &p);
    // GS1-128 skips the measured size and always takes its width from the pattern.
    if (k->type != bc1d::kGs1_128 && p.width > 0 && p.height > 0) {
        r.right = p.width;
        r.bottom = p.height;
        return r;
    }
    bc1d::Symbol s = bc1d::EncodeSymbol(k->type, std::string(p.data), p.addCheckDigit != 0, p.ratio);
    // 38 hundredths of a millimetre a module: a pattern of 95 characters gives 3610, or 36.1 mm.
    // An empty pattern leaves the width at 0.
    r.right = int(s.pattern.size()) * 38;
    return r;
}

// The names must match those in kLinear, because both functions look the kind up there again by
// the name in the request.
const BcDrawKind kKinds[] = {
    {"ean13", DrawLinear, DefaultRect},     {"upca", DrawLinear, DefaultRect},    {"upce", DrawLinear, DefaultRect},
    {"code39", DrawLinear, DefaultRect},    {"code128", DrawLinear, DefaultRect}, {"gs1-128", DrawLinear, DefaultRect},
    {"itf", DrawLinear, DefaultRect},       {"codabar", DrawLinear, DefaultRect}, {"postnet5", DrawLinear, DefaultRect},
    {"postnet11", DrawLinear, DefaultRect}, {"rm4scc", DrawLinear, DefaultRect},
};
// Its constructor adds the table to the tool's list before wmain runs.
BcDrawRegistrar registrar(kKinds, sizeof kKinds / sizeof kKinds[0]);

}  // namespace
