#pragma once
// A small result type for the seams between layers: a value or an Error naming what failed.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace common {

struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};

template <class E>
struct Failure {
    E error;
};

template <class E>
Failure(E) -> Failure<E>;

inline Failure<Error> fail(std::string message) { return {Error{std::move(message)}}; }

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
        requires std::is_convertible_v<F, E>
    Result(Failure<F> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class F>
        requires std::is_convertible_v<F, E>
    Result(Failure<F> failure) : error_(std::move(failure.error)), failed_(true) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    const E& error() const { return error_; }

private:
    E error_{};
    bool failed_ = false;
};

}  // namespace common

// Evaluates a Result expression and returns its error from the enclosing function on failure.
#define COMMON_TRY(expr)                                               \
    do {                                                               \
        if (auto common_try_result_ = (expr); !common_try_result_) {   \
            return ::common::Failure{common_try_result_.error()};      \
        }                                                              \
    } while (false)
