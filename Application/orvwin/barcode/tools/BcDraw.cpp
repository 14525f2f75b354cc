// BCDRAW.EXE: draws bar-code symbols through the engine's drawing path into
// 1-bit bitmaps and writes them as PBM files.
//   BCDRAW kind data out.pbm [key=value ...]
//   BCDRAW -list file          (one symbol a line: out<TAB>kind<TAB>data[<TAB>key=value ...])
// Data may hold \t, \n, \r, \\ and \xHH escapes. For every symbol one line
// "out error=E width=W height=H ..." goes to standard output.
// Options: dpi, x, y, w, h (rectangle in 1/100 mm), and those of the kind.
#include "BcDraw.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "OrvMonoBitmap.h"

namespace {

// The list is built on first use because the registrars of the kinds' source files run during
// static initialisation, in an order between files that C++ does not fix.
std::vector<BcDrawKind>& Kinds() {
    static std::vector<BcDrawKind> kinds;
    return kinds;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 't')
            out += '\t';
        else if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 'x' && i + 2 < s.size()) {
            out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// Escapes blanks and all bytes outside printable ASCII, so a value stays one word in the
// space-separated result line: "A B" becomes A\x20B. The loop variable is unsigned so that a byte
// such as 0xE9 prints as two digits and not sign-extended.
std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c < 32 || c >= 127 || c == ' ') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else
            out += char(c);
    }
    return out;
}

// The length -1 makes both calls count the terminator, hence n - 1 characters. An empty text gives
// n = 1 and skips the second call.
std::string ToAnsi(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, w, -1, &s[0], n, nullptr, nullptr);
    return s;
}

std::wstring ToWide(const std::string& s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    return w;
}

// Draws one symbol in two passes: a measuring pass with a null DC gives the size, then a bitmap of
// that size takes the real drawing. Returns 2 for an unknown kind and 1 if the bitmap cannot be
// made; an engine error shows only in the result line and still returns 0.
int DrawOne(const std::string& out, const std::string& kind, const std::string& data,
            const std::vector<std::string>& options) {
    BcDrawRequest req;
    req.kind = kind;
    req.data = Unescape(data);
    for (const std::string& o : options) {
        size_t eq = o.find('=');
        // An argument without "=" is skipped; of a repeated key the last value stays.
        if (eq == std::string::npos) continue;
        req.opts[o.substr(0, eq)] = o.substr(eq + 1);
    }
    req.dpi = req.Opt("dpi", 300);
    const BcDrawKind* k = nullptr;
    for (const BcDrawKind& c : Kinds())
        if (kind == c.name) k = &c;
    if (!k) {
        std::printf("%s error=unknown-kind\n", out.c_str());
        return 2;
    }
    RECT rect = k->defaultRect(req);
    // Width and height are set relative to the default corner, before x and y move the whole
    // rectangle.
    if (req.opts.count("w")) rect.right = rect.left + req.Opt("w", 0);
    if (req.opts.count("h")) rect.bottom = rect.top + req.Opt("h", 0);
    int x = req.Opt("x", 0), y = req.Opt("y", 0);
    OffsetRect(&rect, x, y);
    req.rectGiven = true;
    req.rect = rect;

    BcDrawResult measured;
    k->draw(nullptr, rect, req, &measured);
    BcDrawResult res = measured;
    int bw = 1, bh = 1;
    if (measured.error == 0) {
        // The bitmap starts at dot 0, so it must also hold the offset of the rectangle. 2540
        // hundredths of a millimetre make an inch: at 300 dpi a left of 1000 gives 118 dots, plus
        // the symbol's width and 2 spare dots. A negative offset counts as 0.
        bw = int((long long)req.dpi * (rect.left > 0 ? rect.left : 0) / 2540) + measured.width + 2;
        bh = int((long long)req.dpi * (rect.top > 0 ? rect.top : 0) / 2540) + measured.height + 2;
    }
    orv::MonoBitmap bm;
    if (!bm.Create(bw, bh)) {
        std::printf("%s error=bitmap\n", out.c_str());
        return 1;
    }
    // After a measuring error nothing is drawn, but the 1 x 1 bitmap is still written.
    if (measured.error == 0) {
        res = BcDrawResult();
        k->draw(bm.dc(), rect, req, &res);
    }
    bool written = bm.WritePbm(ToWide(out));
    // width and height come from the drawing pass, mwidth and mheight from the measuring pass. The
    // info text brings its own leading blank.
    std::printf("%s error=%d width=%d height=%d mwidth=%d mheight=%d left=%ld top=%ld%s%s\n", out.c_str(), res.error,
                res.width, res.height, measured.width, measured.height, rect.left, rect.top, res.info.c_str(),
                written ? "" : " write=failed");
    return 0;
}

// Keeps empty fields, so two tabs in a row give an empty string between them, and an empty line
// gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t t = line.find('\t', start);
        f.push_back(line.substr(start, t == std::string::npos ? std::string::npos : t - start));
        if (t == std::string::npos) break;
        start = t + 1;
    }
    return f;
}

}  // namespace

// The default applies only to a missing key; a value that is not a number reads as 0.
int BcDrawRequest::Opt(const char* key, int def) const {
    auto it = opts.find(key);
    return it == opts.end() ? def : std::atoi(it->second.c_str());
}

// The entries are copied, but their name pointers still point at the caller's strings, which must
// live as long as the program.
BcDrawRegistrar::BcDrawRegistrar(const BcDrawKind* kinds, int count) {
    for (int i = 0; i < count; ++i) Kinds().push_back(kinds[i]);
}

// Used by the kinds to report their text fields.
std::string BcDrawEscape(const std::string& s) { return Escape(s); }

int wmain(int argc, wchar_t** argv) {
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    if (argc >= 3 && std::wcscmp(argv[1], L"-list") == 0) {
        FILE* f = _wfopen(argv[2], L"rb");
        if (!f) {
            std::fprintf(stderr, "cannot open list\n");
            return 1;
        }
        std::string text;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            // The file is read in binary mode, so a CR before the newline is still there and would
            // end up in the last field.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> fields = SplitTabs(line);
            // A line with fewer than three fields yields no result line.
            if (fields.size() < 3) continue;
            std::vector<std::string> opts(fields.begin() + 3, fields.end());
            DrawOne(fields[0], fields[1], fields[2], opts);
        }
        std::fflush(stdout);
        return 0;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: BCDRAW kind data out.pbm [key=value ...] | BCDRAW -list file\nkinds:");
        for (const BcDrawKind& k : Kinds()) std::fprintf(stderr, " %s", k.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<std::string> opts;
    for (int i = 4; i < argc; ++i) opts.push_back(ToAnsi(argv[i]));
    int rc = DrawOne(ToAnsi(argv[3]), ToAnsi(argv[1]), ToAnsi(argv[2]), opts);
    std::fflush(stdout);
    return rc;
}
