// Small row readers and the four ways a call site treats a failed read.
//
//   // a tuple of typed column reads, in column order
//   db::query_one_row(conn, sql::query_party_credit, {id},
//                     read_tuple<std::string, double, std::optional<double>>);
//
//   passed on        LG_TRY(db::query_one_row(...))
//   no row: absent   db::query_optional_row(...)
//   no row: X        no_row_or(db::query_one_row(...), X)
//   any: X           or_value(db::query_one_row(...), X)
//   any: NotFound    or_not_found(db::query_one_row(...), "party")
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "records/codec.h"
#include "records/db.h"

namespace ledgora {

namespace detail {
template <class... T, size_t... I>
Result<std::tuple<T...>> read_tuple_at(const db::Row& row, std::index_sequence<I...>) {
  std::tuple<T...> out;
  std::optional<AppError> failed;
  // Columns are read in ascending position; the first failure stops the rest.
  auto read_one = [&](auto index, auto& slot) {
    if (failed) return;
    using V = std::decay_t<decltype(slot)>;
    auto v = Codec<V>::read(row, static_cast<int>(index));
    if (!v.ok()) failed = std::move(v).error();
    else slot = std::move(v).value();
  };
  (read_one(I, std::get<I>(out)), ...);
  if (failed) return *failed;
  return out;
}
}  // namespace detail

// Reads columns 0.. as the kinds T... (std::string, std::optional<std::string>,
// int64_t, std::optional<int64_t>, double, std::optional<double>, bool).
template <class... T>
Result<std::tuple<T...>> read_tuple(const db::Row& row) {
  return detail::read_tuple_at<T...>(row, std::index_sequence_for<T...>{});
}

// Column 0 of kind T.
template <class T>
Result<T> read_column0(const db::Row& row) {
  return Codec<T>::read(row, 0);
}

// True for a plain lower-case SQL name ([a-z_][a-z0-9_]*): the only text
// that statement builders put into SQL.
inline bool is_plain_sql_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Any failure, a missing row included, gives `fallback`.
template <class T, class U>
T or_value(Result<T> r, U&& fallback) {
  if (r.ok()) return std::move(r).value();
  return T(std::forward<U>(fallback));
}

// Any failure, a missing row included, becomes the NotFound error `message`.
template <class T>
Result<T> or_not_found(Result<T> r, std::string message) {
  if (r.ok()) return r;
  return AppError::not_found(std::move(message));
}

// A missing row gives `fallback`; every other failure is passed on.
template <class T, class U>
Result<T> no_row_or(Result<T> r, U&& fallback) {
  if (!r.ok() && db::is_no_rows(r.error())) return T(std::forward<U>(fallback));
  return r;
}

}  // namespace ledgora
