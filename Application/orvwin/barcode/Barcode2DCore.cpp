// Shared pure pieces of the two-dimensional engine: escapes and Reed-Solomon.
#include "Barcode2DEncoders.h"

#include <cctype>
#include <cstring>

namespace bc2d {

std::string ExpandEscapes(const std::string& in) {
    if (in.size() < 6) return in;
    static const struct {
        const char* name;
        char ch;
    } kEsc[] = {{"RS", 0x1E}, {"GS", 0x1D}, {"FS", 0x1C}, {"US", 0x1F}, {"ET", 0x04}};
    std::string out;
    out.reserve(in.size());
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
    return out;
}

std::vector<int> RsGf929(const std::vector<int>& data, int k) {
    // g(x) = (x - 3)(x - 3^2)...(x - 3^k), coefficients constant term first.
    std::vector<int> g(k + 1, 0);
    g[0] = 1;
    int root = 1;
    for (int i = 1; i <= k; ++i) {
        root = root * 3 % 929;
        for (int j = i; j >= 0; --j) {
            int v = (j > 0 ? g[j - 1] : 0) - root * g[j] % 929;
            g[j] = ((v % 929) + 929) % 929;
        }
    }
    std::vector<int> ec(k, 0);  // ec[j] is the coefficient of x^j of the running remainder
    for (int d : data) {
        int t = (d + ec[k - 1]) % 929;
        for (int j = k - 1; j >= 1; --j) ec[j] = (ec[j - 1] + 929 - t * g[j] % 929) % 929;
        ec[0] = (929 - t * g[0] % 929) % 929;
    }
    std::vector<int> out(k);
    for (int j = 0; j < k; ++j) out[j] = (929 - ec[k - 1 - j]) % 929;
    return out;
}

std::vector<uint8_t> RsGf2m(const std::vector<uint8_t>& data, int k, int poly, int size) {
    std::vector<int> logt(size, 0), alog(size, 0);
    int v = 1;
    for (int i = 0; i < size - 1; ++i) {
        alog[i] = v;
        logt[v] = i;
        v <<= 1;
        if (v >= size) v ^= poly;
    }
    auto mul = [&](int a, int b) {
        if (!a || !b) return 0;
        return alog[(logt[a] + logt[b]) % (size - 1)];
    };
    // Generator, highest power first: g[0] = 1.
    std::vector<int> g(1, 1);
    for (int i = 1; i <= k; ++i) {
        std::vector<int> n(g.size() + 1, 0);
        int r = alog[i % (size - 1)];
        for (size_t j = 0; j < g.size(); ++j) {
            n[j] ^= g[j];
            n[j + 1] ^= mul(g[j], r);
        }
        g.swap(n);
    }
    std::vector<int> rem(k, 0);
    for (uint8_t d : data) {
        int fb = d ^ rem[0];
        for (int j = 0; j < k - 1; ++j) rem[j] = rem[j + 1] ^ mul(fb, g[j + 1]);
        rem[k - 1] = mul(fb, g[k]);
    }
    return std::vector<uint8_t>(rem.begin(), rem.end());
}

}  // namespace bc2d
