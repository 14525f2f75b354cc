// Benchmark of USB detection (a program, not a test): the time TestPort takes
// against each board of the detection test (UsbBoard.h), over named pipes
// behind the device seam. An answering board should be done well before the
// wait for a silent one; a board with its pipes exchanged takes a read's
// wait on the wrong pipe before the swap.
//   orvutil_detect_usb_bench [runs]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "UsbBoard.h"
#include "orvutil.h"

using namespace usb_board;

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    int n = 0, wrong = 0;
    printf("%-45s %8s %8s %8s  (ms, %d runs)\n", "board", "min", "median", "max", runs);
    for (const ExchangeCase& c : ExchangeCases()) {
        std::vector<DWORD> times;
        for (int r = 0; r < runs; ++r) {
            BoardOnSeam device(L"orvusbbench", n++, c.reply);
            BAUDRATE baud = BAUDRATE_57600;
            const DWORD t0 = GetTickCount();
            const int model = TestPort(100, 3, &baud);
            times.push_back(GetTickCount() - t0);
            if (model != c.model) ++wrong;
        }
        std::sort(times.begin(), times.end());
        printf("%-45s %8lu %8lu %8lu\n", c.name, (unsigned long)times.front(), (unsigned long)times[times.size() / 2],
               (unsigned long)times.back());
    }
    if (wrong) printf("%d detections gave another model than the board's\n", wrong);
    return wrong ? 1 : 0;
}
