// Helpers of the benchmarks: the case lines they read, symbols per second as
// the best of five slices (so that a slice another process slowed down does
// not count), and the bitmap that takes the metafile's drawing.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "OrvHandle.h"

namespace bench {

// The next "kind TAB data" line on standard input whose kind the table
// holds; false at the end of the input.
template <typename Kind, std::size_t N>
bool NextCase(const Kind (&kinds)[N], const Kind** kind, std::string* data) {
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        const char* name = std::strtok(line, "\t\r\n");
        const char* text = std::strtok(nullptr, "\t\r\n");
        if (!name || !text) continue;
        for (const Kind& k : kinds)
            if (std::strcmp(k.name, name) == 0) {
                *kind = &k;
                data->assign(text);
                return true;
            }
    }
    return false;
}

template <typename F>
double Rate(double seconds, F once) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    double best = 0;
    for (int slice = 0; slice < 5; ++slice) {
        LARGE_INTEGER t0, t1;
        long n = 0;
        double dt = 0;
        QueryPerformanceCounter(&t0);
        do {
            for (int i = 0; i < 16; ++i, ++n) once();
            QueryPerformanceCounter(&t1);
            dt = double(t1.QuadPart - t0.QuadPart) / double(f.QuadPart);
        } while (dt < seconds / 5);
        if (n / dt > best) best = n / dt;
    }
    return best;
}

// A white monochrome bitmap of GDI's own in a memory context: the drawings
// into it take the metafile.
class DeviceBitmap {
public:
    DeviceBitmap(int width, int height)
        : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateBitmap(width, height, 1, 1, nullptr)) {
        if (!dc_ || !bitmap_) {
            dc_.reset();
            return;
        }
        old_ = SelectObject(dc_.get(), bitmap_.get());
        PatBlt(dc_.get(), 0, 0, width, height, WHITENESS);
    }
    ~DeviceBitmap() {
        if (dc_) SelectObject(dc_.get(), old_);
    }
    HDC dc() const { return dc_.get(); }

private:
    orv::UniqueDC dc_;
    orv::UniqueBitmap bitmap_;
    HGDIOBJ old_ = nullptr;
};

}  // namespace bench
