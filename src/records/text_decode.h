// Decoding records straight from JSON text: the replies of web services and
// JSON kept in the database. The field rules are those of decode_record,
// with three differences: an object's keys are visited in the order in
// which they stand in the text, a field given twice (under either of its
// keys) fails with "duplicate field `<key>`", and every error text, syntax
// errors included, ends with " at line <l> column <c>".
//
//   Result<TokenResponse> t = decode_from_text<TokenResponse>(body);
//
// A failure is an InvalidInput AppError whose message is the decoder's text;
// callers put their own prefix or kind in front where their Part asks.
// Included by record.h; not meant to be included on its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace ledgora {

namespace detail {
// The invalid-type error for an object or array met where a scalar kind is
// expected; the value is not consumed.
inline bool compound_where_scalar(TextReader& in, char c, std::string_view expected, std::string& err) {
  err = invalid_type(c == '{' ? InJson::object() : InJson::array(), expected) + in.at();
  return false;
}
}  // namespace detail

// Scalar kinds (text, numbers, flags): one value through the kind's codec.
template <class T, class Enable>
struct TextCodec {
  static bool decode(TextReader& in, T& out, std::string& err) {
    auto c = in.peek();
    if (c && (*c == '{' || *c == '[')) return detail::compound_where_scalar(in, *c, Codec<T>::expected(), err);
    InJson j;
    if (!in.parse_value(j, err)) return false;
    if (!Codec<T>::decode(j, out, err)) {
      err += in.at();
      return false;
    }
    return true;
  }
};

// Any JSON value, kept whole.
template <>
struct TextCodec<InJson> {
  static bool decode(TextReader& in, InJson& out, std::string& err) { return in.parse_value(out, err); }
};

template <>
struct TextCodec<OutJson> {
  static bool decode(TextReader& in, OutJson& out, std::string& err) {
    InJson j;
    if (!in.parse_value(j, err)) return false;
    out = OutJson::parse(j.dump());
    return true;
  }
};

template <class T>
struct TextCodec<std::optional<T>> {
  static bool decode(TextReader& in, std::optional<T>& out, std::string& err) {
    auto c = in.peek();
    if (c && *c == 'n') {
      InJson j;
      if (!in.parse_value(j, err)) return false;
      out.reset();
      return true;
    }
    T v{};
    if (!TextCodec<T>::decode(in, v, err)) return false;
    out = std::move(v);
    return true;
  }
};

template <class T>
struct TextCodec<std::vector<T>> {
  static bool decode(TextReader& in, std::vector<T>& out, std::string& err) {
    auto c = in.peek();
    if (!c || *c != '[') {
      if (c && *c == '{') return detail::compound_where_scalar(in, *c, "a sequence", err);
      InJson j;
      if (!in.parse_value(j, err)) return false;
      err = invalid_type(j, "a sequence") + in.at();
      return false;
    }
    in.eat();
    if (!in.enter(err)) return false;
    out.clear();
    for (bool first = true;; first = false) {
      int k = in.next_element(first, err);
      if (k < 0) return false;
      if (k == 0) break;
      T v{};
      if (!TextCodec<T>::decode(in, v, err)) return false;
      out.push_back(std::move(v));
    }
    in.leave();
    return true;
  }
};

template <class R>
bool decode_record_text(TextReader& in, R& out, std::string& err) {
  const RecordSpec<R>& spec = R::spec();
  const size_t n = spec.fields.size();
  auto c = in.peek();
  if (c && *c == '{') {
    in.eat();
    if (!in.enter(err)) return false;
    std::vector<bool> given(n, false);
    for (bool first = true;; first = false) {
      std::string key;
      int k = in.next_key(first, key, err);
      if (k < 0) return false;
      if (k == 0) break;
      size_t index = n;
      for (size_t i = 0; i < n && index == n; ++i) {
        const Field<R>& f = spec.fields[i];
        if (f.key == key || (!f.alias.empty() && f.alias == key)) index = i;
      }
      if (index < n && given[index]) {
        err = "duplicate field `" + spec.fields[index].key + "`" + in.at();
        return false;
      }
      if (!in.expect_colon(err)) return false;
      if (index == n) {
        InJson skipped;
        if (!in.parse_value(skipped, err)) return false;
        continue;
      }
      if (!spec.fields[index].decode_text(out, in, err)) return false;
      given[index] = true;
    }
    in.leave();
    for (size_t i = 0; i < n; ++i) {
      if (given[i]) continue;
      const Field<R>& f = spec.fields[i];
      if (f.has_default()) {
        f.apply_default(out);
      } else if (!f.optional) {
        err = "missing field `" + f.key + "`" + in.at();
        return false;
      }
    }
    return true;
  }
  if (c && *c == '[') {
    in.eat();
    if (!in.enter(err)) return false;
    for (size_t i = 0; i < n; ++i) {
      int k = in.next_element(i == 0, err);
      if (k < 0) return false;
      if (k == 0) {
        for (size_t j = i; j < n; ++j) {
          const Field<R>& f = spec.fields[j];
          if (!f.has_default()) {
            err = invalid_length_text(j, spec.name, n) + in.at();
            return false;
          }
          f.apply_default(out);
        }
        in.leave();
        return true;
      }
      if (!spec.fields[i].decode_text(out, in, err)) return false;
    }
    size_t len = n;
    for (;;) {
      int k = in.next_element(len == 0, err);
      if (k < 0) return false;
      if (k == 0) break;
      InJson extra;
      if (!in.parse_value(extra, err)) return false;
      ++len;
    }
    in.leave();
    if (len > n) {
      err = "invalid length " + std::to_string(len) + ", expected fewer elements in array" + in.at();
      return false;
    }
    return true;
  }
  InJson j;
  if (!in.parse_value(j, err)) return false;
  err = invalid_type(j, "struct " + spec.name) + in.at();
  return false;
}

template <Record R>
struct TextCodec<R> {
  static bool decode(TextReader& in, R& out, std::string& err) { return decode_record_text(in, out, err); }
};

// Decodes one value of kind T from the whole of `text`.
template <class T>
Result<T> decode_from_text(std::string_view text) {
  TextReader in(text);
  T out{};
  std::string err;
  if (!TextCodec<T>::decode(in, out, err) || !in.finish(err)) return AppError::invalid(std::move(err));
  return out;
}

template <Record R>
Result<R> decode_record_from_text(std::string_view text) {
  return decode_from_text<R>(text);
}

}  // namespace ledgora
