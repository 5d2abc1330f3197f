// Codecs: how each kind of value is decoded from an argument's JSON, encoded
// into a result, and read from a database column. Records get theirs from
// their field table (record.h); everything else is here.
//
//   Codec<T>::expected()            the word after "expected" in errors
//   Codec<T>::decode(json, out, e)  false with e set on failure
//   Codec<T>::encode(value)         OutJson
//   Codec<T>::write(writer, value)  the same value as JSON text, written
//   Codec<T>::read(row, index)      Result<T> (kinds that map to a column)
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "records/db.h"
#include "records/json.h"

namespace ledgora {

// Declared without a body, so using a kind of value that has no specialization fails at compile
// time. Enable is a slot for partial specializations that cover a whole family of types.
template <class T, class Enable = void>
struct Codec;

template <>
struct Codec<std::string> {
  static std::string expected() { return "a string"; }
  static bool decode(const InJson& j, std::string& out, std::string& err) {
    if (!j.is_string()) { err = invalid_type(j, expected()); return false; }
    out = j.get_ref<const std::string&>();
    return true;
  }
  static OutJson encode(const std::string& v) { return v; }
  static void write(JsonWriter& w, const std::string& v) { w.string(v); }
  static Result<std::string> read(const db::Row& r, int i) { return r.read_text(i); }
};

template <>
struct Codec<double> {
  static std::string expected() { return "f64"; }
  static bool decode(const InJson& j, double& out, std::string& err) {
    // Whole numbers pass is_number too, so 5 decodes to 5.0; a quoted "5" is refused.
    if (!j.is_number()) { err = invalid_type(j, expected()); return false; }
    out = j.get<double>();
    return true;
  }
  // JSON has no NaN or infinity, so a non-finite value goes out as null. Decoding that null back
  // as a plain double fails.
  static OutJson encode(double v) { return std::isfinite(v) ? OutJson(v) : OutJson(nullptr); }
  static void write(JsonWriter& w, double v) { w.number(v); }
  static Result<double> read(const db::Row& r, int i) { return r.read_f64(i); }
};

template <>
struct Codec<int64_t> {
  static std::string expected() { return "i64"; }
  // JSON whole numbers are held in a signed or an unsigned form, and is_number_integer is true for
  // both, hence the second test. A number written with a fraction, such as 5.0, is neither and
  // gets the type error.
  static bool decode(const InJson& j, int64_t& out, std::string& err) {
    if (j.is_number_integer() && !j.is_number_unsigned()) { out = j.get<int64_t>(); return true; }
    if (j.is_number_unsigned()) {
      uint64_t u = j.get<uint64_t>();
      // The largest int64_t is 9223372036854775807. An unsigned 9223372036854775808 would turn
      // negative in the cast below, so it is refused as a bad value, not as a bad type.
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        err = "invalid value: " + found_word(j) + ", expected " + expected();
        return false;
      }
      out = static_cast<int64_t>(u);
      return true;
    }
    err = invalid_type(j, expected());
    return false;
  }
  static OutJson encode(int64_t v) { return v; }
  static void write(JsonWriter& w, int64_t v) { w.integer(v); }
  static Result<int64_t> read(const db::Row& r, int i) { return r.read_i64(i); }
};

template <>
struct Codec<bool> {
  static std::string expected() { return "a boolean"; }
  static bool decode(const InJson& j, bool& out, std::string& err) {
    if (!j.is_boolean()) { err = invalid_type(j, expected()); return false; }
    out = j.get<bool>();
    return true;
  }
  static OutJson encode(bool v) { return v; }
  static void write(JsonWriter& w, bool v) { w.boolean(v); }
  static Result<bool> read(const db::Row& r, int i) { return r.read_bool(i); }
};

// Any JSON value, passed through unchanged.
template <>
struct Codec<InJson> {
  static std::string expected() { return "any valid JSON value"; }
  static bool decode(const InJson& j, InJson& out, std::string&) { out = j; return true; }
  // InJson and OutJson are separate types, so the value is converted by writing it as text and
  // parsing that text again, which costs a full extra pass on large values.
  static OutJson encode(const InJson& v) { return OutJson::parse(v.dump()); }
  static void write(JsonWriter& w, const InJson& v) { w.value(encode(v)); }
};

template <>
struct Codec<OutJson> {
  static std::string expected() { return "any valid JSON value"; }
  // Takes the same trip through text as Codec<InJson>::encode.
  static bool decode(const InJson& j, OutJson& out, std::string&) { out = OutJson::parse(j.dump()); return true; }
  static OutJson encode(const OutJson& v) { return v; }
  static void write(JsonWriter& w, const OutJson& v) { w.value(v); }
};

template <class T>
struct Codec<std::optional<T>> {
  // Errors name the inner kind alone, although null is accepted as well.
  static std::string expected() { return Codec<T>::expected(); }
  static bool decode(const InJson& j, std::optional<T>& out, std::string& err) {
    // Null is settled before T's codec sees it, so even a kind that accepts null itself, such as
    // InJson, ends up as an empty optional.
    if (j.is_null()) { out.reset(); return true; }
    // Decoding goes into a local first, so a failure leaves out as it was.
    T v{};
    if (!Codec<T>::decode(j, v, err)) return false;
    out = std::move(v);
    return true;
  }
  static OutJson encode(const std::optional<T>& v) { return v ? Codec<T>::encode(*v) : OutJson(nullptr); }
  static void write(JsonWriter& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.null();
    }
  }
  // Only for kinds with a column form (not for an optional record).
  static Result<std::optional<T>> read(const db::Row& r, int i)
    requires requires { Codec<T>::read(r, i); }
  {
    // A NULL inside the range gives an empty optional, where reading a plain string or number
    // would report a type error. An index out of range skips this test and is left to T's own read
    // to report.
    if (i >= 0 && i < r.column_count() && r.column_type(i) == SQLITE_NULL) return std::optional<T>();
    T v = LG_TRY(Codec<T>::read(r, i));
    return std::optional<T>(std::move(v));
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string expected() { return "a sequence"; }
  static bool decode(const InJson& j, std::vector<T>& out, std::string& err) {
    if (!j.is_array()) { err = invalid_type(j, expected()); return false; }
    // If an element fails, out keeps those decoded before it: [1, 2, "x"] read as int64_t values
    // returns false with 1 and 2 in out. The contents count only when true is returned.
    out.clear();
    out.reserve(j.size());
    for (const auto& e : j) {
      T v{};
      if (!Codec<T>::decode(e, v, err)) return false;
      out.push_back(std::move(v));
    }
    return true;
  }
  static OutJson encode(const std::vector<T>& v) {
    OutJson a = OutJson::array();
    // The JSON type has no reserve of its own, so room is made in the array it wraps, which avoids
    // regrowing on long lists.
    a.get_ref<OutJson::array_t&>().reserve(v.size());
    for (const auto& e : v) a.push_back(Codec<T>::encode(e));
    return a;
  }
  // Goes straight to the writer without building an OutJson tree. The comma comes before an
  // element unless it is the first, so three numbers give [1,2,3] and an empty vector gives [].
  static void write(JsonWriter& w, const std::vector<T>& v) {
    w.raw('[');
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) w.raw(',');
      Codec<T>::write(w, v[i]);
    }
    w.raw(']');
  }
};

// Decodes a whole value; empty error on success.
template <class T>
bool decode_value(const InJson& j, T& out, std::string& err) {
  return Codec<T>::decode(j, out, err);
}

template <class T>
OutJson encode_value(const T& v) {
  return Codec<T>::encode(v);
}

}  // namespace ledgora
