// Shared pure pieces of the two-dimensional engine: escapes and Reed-Solomon.
// The field tables and generator polynomials are constants, built once.
#include "Barcode2DEncoders.h"

#include <cctype>
#include <cstring>

namespace bc2d {

void ExpandEscapes(std::string_view in, std::string* outp) {
    std::string& out = *outp;
    out.assign(in);
    if (in.size() < 6) return;
    static const struct {
        const char* name;
        char ch;
    } kEsc[] = {{"RS", 0x1E}, {"GS", 0x1D}, {"FS", 0x1C}, {"US", 0x1F}, {"ET", 0x04}};
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        char c = in[i];
        if (c != '<' && c != '{') {
            out += c;
            ++i;
            continue;
        }
        char close = c == '<' ? '>' : '}';
        bool done = false;
        if (i + 4 <= in.size()) {
            char a = (char)toupper((unsigned char)in[i + 1]), b = (char)toupper((unsigned char)in[i + 2]);
            for (const auto& e : kEsc) {
                if (a == e.name[0] && b == e.name[1] && in[i + 3] == close) {
                    out += e.ch;
                    i += 4;
                    done = true;
                    break;
                }
            }
            // "<EOT" takes the character after it (its closing bracket) along.
            if (!done && a == 'E' && b == 'O' && toupper((unsigned char)in[i + 3]) == 'T') {
                out += '\x04';
                i = i + 5 <= in.size() ? i + 5 : in.size();
                done = true;
            }
        }
        if (!done) {
            out += c;
            ++i;
        }
    }
    // A closing RS EOT of a message envelope disappears.
    if (out.size() >= 2 && out[out.size() - 2] == 0x1E) out.resize(out.size() - 2);
}

std::string ExpandEscapes(std::string_view in) {
    std::string out;
    ExpandEscapes(in, &out);
    return out;
}

namespace {

// g(x) = (x - 3)(x - 3^2)...(x - 3^k) over GF(929) for k = 2, 4, ... 512,
// coefficients constant term first.
struct Gf929Generators {
    int coefficients[1022 + 9];  // k + 1 of them from offset[level]
    int offset[9];
    Gf929Generators() {
        int at = 0;
        for (int level = 0; level < 9; ++level) {
            const int k = 2 << level;
            offset[level] = at;
            int* g = coefficients + at;
            for (int j = 0; j <= k; ++j) g[j] = 0;
            g[0] = 1;
            int root = 1;
            for (int i = 1; i <= k; ++i) {
                root = root * 3 % 929;
                for (int j = i; j >= 0; --j) {
                    int v = (j > 0 ? g[j - 1] : 0) - root * g[j] % 929;
                    g[j] = ((v % 929) + 929) % 929;
                }
            }
            at += k + 1;
        }
    }
    const int* For(int k) const {
        int level = 0;
        while ((2 << level) < k) ++level;
        return coefficients + offset[level];
    }
};

// GF(2^m) with its log and antilog tables and the generator polynomials
// (x - a)(x - a^2)...(x - a^k), highest power first, for k up to kMaxDegree,
// kept as logarithms. kZero stands for the logarithm of 0: the antilog table
// is 0 from there on, so a product needs no test for 0.
class Gf2m {
public:
    static constexpr int kMaxDegree = 68;
    static constexpr int kZero = 512;
    Gf2m(int size, int poly) {
        int v = 1;
        for (int i = 0; i < size - 1; ++i) {
            alog_[i] = alog_[i + size - 1] = (uint8_t)v;
            log_[v] = i;
            v <<= 1;
            if (v >= size) v ^= poly;
        }
        log_[0] = kZero;
        int at = 0;
        for (int k = 1; k <= kMaxDegree; ++k) {
            offset_[k] = at;
            uint8_t g[kMaxDegree + 1] = {1};
            for (int i = 1; i <= k; ++i) {
                const int r = alog_[i % (size - 1)];
                g[i] = 0;
                for (int j = i; j >= 1; --j) g[j] ^= Mul(g[j - 1], r);
            }
            for (int j = 0; j <= k; ++j) generators_[at + j] = (int16_t)log_[g[j]];
            at += k + 1;
        }
    }
    int Mul(int a, int b) const { return alog_[log_[a] + log_[b]]; }
    // The check words of data into out; the remainder is shifted once per data word.
    void Encode(const uint8_t* data, int n, int k, uint8_t* out) const {
        const int16_t* g = generators_ + offset_[k];
        for (int j = 0; j < k; ++j) out[j] = 0;
        for (int i = 0; i < n; ++i) {
            const int lf = log_[data[i] ^ out[0]];
            for (int j = 0; j < k - 1; ++j) out[j] = out[j + 1] ^ alog_[lf + g[j + 1]];
            out[k - 1] = alog_[lf + g[k]];
        }
    }

private:
    int log_[256] = {};
    uint8_t alog_[2 * kZero + 1] = {};
    int offset_[kMaxDegree + 1] = {};
    int16_t generators_[(kMaxDegree + 1) * (kMaxDegree + 2) / 2 + kMaxDegree] = {};
};

// Made when the module loads: a static inside a function is set up on its
// first use through the runtime's once-lock, which takes a thread-local slot
// of a host that loads and frees the bar-code module, for good.
const Gf929Generators kGf929Generators;
const Gf2m kGf256(256, 301);
const Gf2m kGf64(64, 67);

}  // namespace

void RsGf929(const int* data, int n, int k, int* out) {
    const int* g = kGf929Generators.For(k);
    // out holds the running remainder, out[j] the coefficient of x^(k-1-j).
    for (int j = 0; j < k; ++j) out[j] = 0;
    for (int i = 0; i < n; ++i) {
        const int t = (data[i] + out[0]) % 929;
        for (int j = 0; j < k - 1; ++j) out[j] = (out[j + 1] + 929 - t * g[k - 1 - j] % 929) % 929;
        out[k - 1] = (929 - t * g[0] % 929) % 929;
    }
    for (int j = 0; j < k; ++j) out[j] = (929 - out[j]) % 929;
}

void RsDataMatrix(const uint8_t* data, int n, int k, uint8_t* out) { kGf256.Encode(data, n, k, out); }

void RsMaxiCode(const uint8_t* data, int n, int k, uint8_t* out) { kGf64.Encode(data, n, k, out); }

}  // namespace bc2d
