// The record engine. A record is a struct with one declarative field table:
//
//   struct Party {
//     std::string id, party_type, name;
//     std::optional<double> credit_limit;
//     static const RecordSpec<Party>& spec() {
//       static const RecordSpec<Party> s{"Party", {
//           field("id", &Party::id, std::string()),   // with a default
//           field("party_type", &Party::party_type),  // required
//           field("credit_limit", &Party::credit_limit),  // optional
//       }};
//       return s;
//     }
//   };
//
// From the table follow: decoding from the object form (keys in the parsed
// object's order, unknown keys skipped, then defaults in declared order) and
// the array form (fields by position), encoding in declared order with null
// for absent optionals, and reading a row whose columns are the fields in
// declared order (read_record).
//
// Records read from JSON text rather than from a parsed argument (web
// replies, JSON kept in the database) go through decode_from_text
// (text_decode.h): keys in text order, a field given twice refused, and a
// position at the end of every error.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "records/codec.h"
#include "records/text_reader.h"

namespace ledgora {

// Decoding of a kind from JSON text (text_decode.h).
template <class T, class Enable = void>
struct TextCodec;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
concept HasColumnRead = requires(const db::Row& r) { Codec<T>::read(r, 0); };

// What a field does with a member of kind T, as plain functions on its
// address: one table per kind, shared by every field of that kind.
struct FieldOps {
  bool (*decode)(void* member, const InJson& j, std::string& err);
  bool (*decode_text)(void* member, TextReader& in, std::string& err);
  void (*encode)(const void* member, const char* key, OutJson& out);
  void (*write)(const void* member, JsonWriter& w);
  Result<void> (*read)(void* member, const db::Row& row, int i);  // null: no column form
  void (*assign)(void* member, const void* value);
};

template <class T>
struct FieldOpsOf {
  static bool decode(void* m, const InJson& j, std::string& err) {
    return Codec<T>::decode(j, *static_cast<T*>(m), err);
  }
  static bool decode_text(void* m, TextReader& in, std::string& err) {
    return TextCodec<T>::decode(in, *static_cast<T*>(m), err);
  }
  // Appended without the ordered object's search for the key: encode_record
  // starts from an empty object and a record's keys are unique.
  static void encode(const void* m, const char* key, OutJson& out) {
    out.get_ref<OutJson::object_t&>().emplace_back(key, Codec<T>::encode(*static_cast<const T*>(m)));
  }
  static void write(const void* m, JsonWriter& w) { Codec<T>::write(w, *static_cast<const T*>(m)); }
  static Result<void> read(void* m, const db::Row& row, int i)
    requires HasColumnRead<T>
  {
    *static_cast<T*>(m) = LG_TRY(Codec<T>::read(row, i));
    return {};
  }
  static void assign(void* m, const void* value) { *static_cast<T*>(m) = *static_cast<const T*>(value); }
  static constexpr auto column_read() {
    using Read = Result<void> (*)(void*, const db::Row&, int);
    if constexpr (HasColumnRead<T>) {
      return Read(&FieldOpsOf::read);
    } else {
      return Read(nullptr);
    }
  }
  static constexpr FieldOps table{decode, decode_text, encode, write, column_read(), assign};
};

// The place of a member within its record.
template <class R>
struct OffsetProbe {
  alignas(R) static inline unsigned char storage[sizeof(R)];
};
template <class R, class T>
size_t member_offset(T R::*member) {
  const R* r = reinterpret_cast<const R*>(OffsetProbe<R>::storage);
  return static_cast<size_t>(reinterpret_cast<const unsigned char*>(&(r->*member)) - OffsetProbe<R>::storage);
}

template <class R>
struct Field {
  std::string key;
  std::string alias;  // a second accepted key; empty when none
  bool optional = false;
  size_t offset = 0;
  const FieldOps* ops = nullptr;
  std::shared_ptr<const void> default_value;  // null when the field has no default
  std::function<Result<void>(R&, const db::Row&, int)> reader;  // from read_with; empty: the kind's read
  bool read_defaults = false;
  bool null_takes_default = false;  // from null_as_default

  bool decode(R& r, const InJson& j, std::string& err) const {
    if (null_takes_default && j.is_null() && has_default()) {
      apply_default(r);
      return true;
    }
    return ops->decode(at(r), j, err);
  }
  bool decode_text(R& r, TextReader& in, std::string& err) const {
    if (null_takes_default && has_default() && in.peek() == 'n') {
      InJson value;
      if (!in.parse_value(value, err)) return false;  // only "null" begins with n
      apply_default(r);
      return true;
    }
    return ops->decode_text(at(r), in, err);
  }
  bool has_default() const { return default_value != nullptr; }
  void apply_default(R& r) const { ops->assign(at(r), default_value.get()); }
  void encode(const R& r, OutJson& out) const { ops->encode(at(r), key.c_str(), out); }
  void write(const R& r, JsonWriter& w) const { ops->write(at(r), w); }
  bool has_read() const { return reader || ops->read != nullptr; }
  Result<void> read(R& r, const db::Row& row, int i) const {
    auto done = reader ? reader(r, row, i) : ops->read(at(r), row, i);
    // read_or_default: a failed column read takes the default (or leaves the member as it was).
    if (!done.ok() && read_defaults) {
      if (has_default()) apply_default(r);
      return {};
    }
    return done;
  }

  // The field also accepts `other` as its key.
  Field also(std::string other) && {
    alias = std::move(other);
    return std::move(*this);
  }
  // The field's column is read by `reader` instead of its kind's read.
  template <class F>
  Field read_with(F custom) && {
    reader = std::move(custom);
    return std::move(*this);
  }
  // A null value given for the field takes its default, as a missing key
  // does.
  Field null_as_default() && {
    null_takes_default = true;
    return std::move(*this);
  }
  // A failed column read is not an error: the field takes its default
  // (or stays absent / value-initialised when it has none).
  Field read_or_default() && {
    if (has_read()) read_defaults = true;
    return std::move(*this);
  }

 private:
  void* at(R& r) const { return reinterpret_cast<unsigned char*>(&r) + offset; }
  const void* at(const R& r) const { return reinterpret_cast<const unsigned char*>(&r) + offset; }
};

template <class R>
struct RecordSpec {
  std::string name;
  std::vector<Field<R>> fields;
};

template <class R, class T>
Field<R> field(const char* key, T R::*member) {
  Field<R> f;
  f.key = key;
  f.optional = is_optional<T>::value;
  f.offset = member_offset(member);
  f.ops = &FieldOpsOf<T>::table;
  return f;
}

template <class R, class T, class D>
Field<R> field(const char* key, T R::*member, D default_value) {
  Field<R> f = field(key, member);
  f.default_value = std::make_shared<const T>(T(std::move(default_value)));
  return f;
}

template <class R>
concept Record = requires { R::spec(); };

// "invalid length {i}, expected struct {Name} with {N} elements".
std::string invalid_length_text(size_t index, const std::string& name, size_t n);

template <class R>
bool decode_record(const InJson& j, R& out, std::string& err) {
  const RecordSpec<R>& spec = R::spec();
  const size_t n = spec.fields.size();
  if (j.is_object()) {
    std::vector<bool> given(n, false);
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      for (size_t i = 0; i < n; ++i) {
        const Field<R>& f = spec.fields[i];
        if (f.key == key || (!f.alias.empty() && f.alias == key)) {
          // Only a field with a second key can be met twice in a parsed object.
          if (given[i]) {
            err = "duplicate field `" + f.key + "`";
            return false;
          }
          if (!f.decode(out, it.value(), err)) return false;
          given[i] = true;
          break;
        }
      }
    }
    for (size_t i = 0; i < n; ++i) {
      if (given[i]) continue;
      const Field<R>& f = spec.fields[i];
      if (f.has_default()) {
        f.apply_default(out);
      } else if (!f.optional) {
        err = "missing field `" + f.key + "`";
        return false;
      }
    }
    return true;
  }
  if (j.is_array()) {
    const size_t len = j.size();
    for (size_t i = 0; i < n; ++i) {
      const Field<R>& f = spec.fields[i];
      if (i < len) {
        if (!f.decode(out, j[i], err)) return false;
      } else if (f.has_default()) {
        f.apply_default(out);
      } else {
        err = invalid_length_text(i, spec.name, n);
        return false;
      }
    }
    if (len > n) {
      err = "invalid length " + std::to_string(len) + ", expected fewer elements in array";
      return false;
    }
    return true;
  }
  err = invalid_type(j, "struct " + spec.name);
  return false;
}

// A record whose keys are all different.
template <class R>
bool has_unique_keys() {
  static const bool unique = [] {
    const auto& fields = R::spec().fields;
    for (size_t i = 0; i < fields.size(); ++i) {
      for (size_t j = i + 1; j < fields.size(); ++j) {
        if (fields[i].key == fields[j].key) return false;
      }
    }
    return true;
  }();
  return unique;
}

template <class R>
OutJson encode_record(const R& r) {
  const bool unique_keys = has_unique_keys<R>();
  OutJson out = OutJson::object();
  if (unique_keys) out.get_ref<OutJson::object_t&>().reserve(R::spec().fields.size());
  for (const Field<R>& f : R::spec().fields) {
    if (unique_keys) {
      f.encode(r, out);
    } else {
      // A key given twice: the later field wins, in the first one's place.
      OutJson one = OutJson::object();
      f.encode(r, one);
      for (auto& [key, value] : one.items()) out[key] = std::move(value);
    }
  }
  return out;
}

// Reads a row whose columns are the record's fields in declared order.
// Fields in `skip` (by key) have no column and keep their value-initialised
// state; the remaining fields take the columns in order.
template <class R>
Result<R> read_record(const db::Row& row, std::initializer_list<const char*> skip = {}) {
  R out{};
  int column = 0;
  for (const Field<R>& f : R::spec().fields) {
    bool skipped = false;
    for (const char* s : skip) skipped = skipped || f.key == s;
    if (skipped) continue;
    if (!f.has_read()) return AppError::database("field " + f.key + " has no column form");
    LG_TRY(f.read(out, row, column));
    ++column;
  }
  return out;
}

// Reads a row whose columns are the record's fields named by `keys`, in
// that column order (for selects whose order differs from the record's).
// Fields not named keep their value-initialised state.
template <class R>
Result<R> read_record_columns(const db::Row& row, std::initializer_list<const char*> keys) {
  R out{};
  int column = 0;
  for (const char* key : keys) {
    const Field<R>* found = nullptr;
    for (const Field<R>& f : R::spec().fields) {
      if (f.key == key) found = &f;
    }
    if (!found || !found->has_read()) return AppError::database(std::string("field ") + key + " has no column form");
    LG_TRY(found->read(out, row, column));
    ++column;
  }
  return out;
}

// The text of encode_record, written field by field; the keys are written as
// they stand, so a record with a key that would need escaping, or one given
// twice, goes through its encoded value instead.
template <class R>
void write_record(JsonWriter& w, const R& r) {
  static const bool plain = has_unique_keys<R>() && [] {
    for (const Field<R>& f : R::spec().fields) {
      for (unsigned char c : f.key) {
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
      }
    }
    return true;
  }();
  if (!plain) return w.value(encode_record(r));
  w.raw('{');
  bool first = true;
  for (const Field<R>& f : R::spec().fields) {
    if (!first) w.raw(',');
    first = false;
    w.raw('"');
    w.raw(f.key);
    w.raw("\":");
    f.write(r, w);
  }
  w.raw('}');
}

template <Record R>
struct Codec<R> {
  static std::string expected() { return "struct " + R::spec().name; }
  static bool decode(const InJson& j, R& out, std::string& err) { return decode_record(j, out, err); }
  static OutJson encode(const R& v) { return encode_record(v); }
  static void write(JsonWriter& w, const R& v) { write_record(w, v); }
};

// The answer record of commands that report an outcome in words.
struct OkMessage {
  bool ok = false;
  std::string message;
  static const RecordSpec<OkMessage>& spec();
};

}  // namespace ledgora

#include "records/text_decode.h"  // IWYU pragma: export
