#pragma once
// Array<T>: a growable array with reference semantics. Copying an Array shares the
// same storage, so "the same array" can be handed to several holders and compared
// by identity — the way scene-set arrays and class-wide catalogue fields are shared.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace sp {

template <class T>
class Array {
public:
    Array() = default;
    Array(std::initializer_list<T> items) : p_(std::make_shared<std::vector<T>>(items)) {}
    explicit Array(std::vector<T> items) : p_(std::make_shared<std::vector<T>>(std::move(items))) {}

    // A new array with a copy of the entries (the entries themselves are shared if
    // they are Arrays).
    Array copy() const { return Array(p_ ? *p_ : std::vector<T>{}); }

    std::size_t size() const { return p_ ? p_->size() : 0; }
    int count() const { return static_cast<int>(size()); }
    bool empty() const { return size() == 0; }
    // True when the array has never been given storage (a field nobody set).
    bool is_null() const { return !p_; }

    // Index out of range is a programming error; at() never crashes but returns a
    // default value for a read outside the array.
    T& operator[](std::size_t i) { return (*p_)[i]; }
    const T& operator[](std::size_t i) const { return (*p_)[i]; }
    T at(std::size_t i) const { return (p_ && i < p_->size()) ? (*p_)[i] : T{}; }
    bool in_range(long long i) const { return i >= 0 && static_cast<std::size_t>(i) < size(); }

    void push_back(T v) { storage().push_back(std::move(v)); }
    void remove_at(std::size_t i) { if (p_ && i < p_->size()) p_->erase(p_->begin() + static_cast<long>(i)); }
    void clear() { if (p_) p_->clear(); }

    auto begin() { return storage().begin(); }
    auto end() { return storage().end(); }
    auto begin() const { return p_ ? p_->cbegin() : empty_().cbegin(); }
    auto end() const { return p_ ? p_->cend() : empty_().cend(); }

    std::vector<T>& storage() {
        if (!p_) p_ = std::make_shared<std::vector<T>>();
        return *p_;
    }
    const std::vector<T>& items() const { return p_ ? *p_ : empty_(); }

    // Identity: do two Arrays share storage?
    bool same(const Array& o) const { return p_ == o.p_; }
    const void* identity() const { return p_.get(); }

private:
    static const std::vector<T>& empty_() { static const std::vector<T> e; return e; }
    std::shared_ptr<std::vector<T>> p_;
};

}  // namespace sp
