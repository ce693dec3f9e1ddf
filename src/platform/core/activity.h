#pragma once
// Memory running out ends a run with one message, which says what the game was doing:
// "ran out of memory while loading the scene SortItOut". Work that may run out is
// wrapped in while_doing(); the innermost wrapper names it, outer ones pass it on,
// across threads too (a future hands the same exception on). Nothing here allocates.
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace sp {

// A std::bad_alloc that knows what was being done.
class OutOfMemory : public std::bad_alloc {
public:
    // what: "loading the scene"; name: what it worked on ("Menu"), copied (cut at 200
    // bytes); ran_out: "memory", or "memory for a new thread".
    OutOfMemory(const char* what, std::string_view name, const char* ran_out = "memory") noexcept;
    const char* what() const noexcept override { return text_; }  // "loading the scene Menu"
    const char* ran_out() const noexcept { return ran_out_; }

private:
    char text_[256];
    const char* ran_out_;
};

template <class F>
decltype(auto) while_doing(const char* what, std::string_view name, F&& f) {
    try {
        return std::forward<F>(f)();
    } catch (const OutOfMemory&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(what, name);
    } catch (const std::system_error& e) {
        // No thread to be had: with too little memory for its stack, as a rule.
        if (e.code() != std::errc::resource_unavailable_try_again) throw;
        throw OutOfMemory(what, name, "memory for a new thread");
    }
}

// "ran out of memory while loading the scene Menu (the process may use at most 120 MB
// of address space)": the one message for a run that ends with e.
std::string out_of_memory_message(const std::bad_alloc& e);
// " (the process may use at most 120 MB of address space)" under such a limit, else "".
std::string memory_limit_note();

}  // namespace sp
