#pragma once
// What the game is busy with, for the one message that ends a run out of memory:
// "ran out of memory while loading the scene SortItOut". A Doing marks a stretch of
// work on its thread; when an exception leaves the innermost one, that one is kept
// for the message. Nothing here allocates: it must work when nothing else can.
#include <string>
#include <string_view>

namespace sp {

class Doing {
public:
    // what: a fixed text ("loading the scene"); name: what it works on ("Menu"), copied.
    explicit Doing(const char* what, std::string_view name = {}) noexcept;
    ~Doing();
    Doing(const Doing&) = delete;
    Doing& operator=(const Doing&) = delete;

private:
    int depth_;
    int exceptions_;
};

// "while loading the scene Menu": what the last exception interrupted on any thread,
// else what this thread is doing now; empty when nothing is known.
std::string doing_now();

// "ran out of memory while ... (at most 120 MB of address space)": the message for a
// run that ends with std::bad_alloc.
std::string out_of_memory_message();

}  // namespace sp
