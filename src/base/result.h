// Result<T>: a value or an AppError. Fallible calls return it; callers must
// look at it ([[nodiscard]]). LG_TRY(expr) unwraps a Result inside a function
// that itself returns a Result, returning the error early.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/error.h"

namespace ledgora {

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(AppError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, AppError> && !std::is_same_v<std::decay_t<U>, Result>)
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const AppError& error() const& { assert(!ok()); return std::get<1>(v_); }
  AppError&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, AppError> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;
  Result() = default;
  Result(AppError error) : error_(std::move(error)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  void value() const { assert(ok()); }
  const AppError& error() const& { assert(failed_); return error_; }
  AppError&& error() && { assert(failed_); return std::move(error_); }

 private:
  AppError error_{ErrorKind::Database, {}};
  bool failed_ = false;
};

inline Result<void> ok_result() { return {}; }

namespace detail {
template <class T>
T unwrap_ok(Result<T>&& r) { return std::move(r).value(); }
inline void unwrap_ok(Result<void>&&) {}
}  // namespace detail

}  // namespace ledgora

// Evaluates a Result expression; on failure returns its error from the
// enclosing function, otherwise yields the value (a GNU statement expression,
// which both g++ and clang accept).
#define LG_TRY(expr)                                                   \
  ({                                                                   \
    auto lg_try_result_ = (expr);                                      \
    if (!lg_try_result_.ok()) return std::move(lg_try_result_).error(); \
    ::ledgora::detail::unwrap_ok(std::move(lg_try_result_));           \
  })
