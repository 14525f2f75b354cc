// Symbols per second for the benchmarks: the best of five slices, so that a
// slice another process slowed down does not count.
#pragma once
#include <windows.h>

namespace bench {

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

}  // namespace bench
