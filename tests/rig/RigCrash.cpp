// A program that faults: says so on its output, then writes through a null
// pointer, as a test program with a bad pointer would. The rig's prefix must
// end it at once with its output, never hold it for a debugger.
#include <cstdio>

int main() {
    std::printf("rig_crash: writing through a null pointer\n");
    std::fflush(stdout);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    std::printf("rig_crash: still running\n");
    return 0;
}
