// Counts the allocations made through operator new while a scope is open, so
// tests can check that the engine allocates nothing once its buffers have
// grown. Include it in exactly one source file of a test program: it
// replaces the program's global operator new and delete.
#pragma once
#include <cstdlib>
#include <new>

namespace allocations {

inline long& Count() {
    static long n = 0;
    return n;
}
inline bool& Counting() {
    static bool on = false;
    return on;
}

// Counts from its construction to its end.
struct Scope {
    Scope() {
        Count() = 0;
        Counting() = true;
    }
    ~Scope() { Counting() = false; }
    long count() const { return Count(); }
};

}  // namespace allocations

// operator new is malloc here, so its memory goes back with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (allocations::Counting()) ++allocations::Count();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
