/*
 * Checks, parses and writes JSON text, and words the errors for values of the wrong type. Incoming
 * text passes a nesting scan before the parser sees it, so a value that is too deep is never
 * built; both parse functions share that path and differ in how they report a refusal. Output goes
 * either through a whole value tree or through JsonWriter, which appends piece by piece to the
 * caller's string, and that string must outlive the writer.
 */
#include "records/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ledgora {

std::string float_word(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Fixed notation can be long: the largest double takes 309 digits and the tiniest ones well over
  // 320 characters, so 512 leaves room.
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out(buf, res.ptr);
  // A whole number such as 7 comes out as "7" and becomes "7.0", which tells it from an integer in
  // the message.
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

namespace {

std::string debug_quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace

std::string found_word(const InJson& v) {
  switch (v.type()) {
    case InJson::value_t::null: return "null";
    case InJson::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case InJson::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case InJson::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case InJson::value_t::number_float: return "floating point `" + float_word(v.get<double>()) + "`";
    case InJson::value_t::string: return "string " + debug_quoted(v.get_ref<const std::string&>());
    case InJson::value_t::array: return "sequence";
    case InJson::value_t::object: return "map";
    case InJson::value_t::binary: return "byte array";
    case InJson::value_t::discarded: return "null";
  }
  return "null";
}

std::string invalid_type(const InJson& value, std::string_view expected) {
  std::string out = "invalid type: ";
  out += found_word(value);
  out += ", expected ";
  out += expected;
  return out;
}

std::string to_json_text(const OutJson& value) {
  // With the replace handler, invalid UTF-8 in a string is written as the replacement character;
  // the default handler would throw.
  return value.dump(-1, ' ', false, OutJson::error_handler_t::replace);
}

std::string json_too_deep_message() {
  return "JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

bool json_nests_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The 256th open level still passes; the 257th ends the scan.
      if (++depth > kMaxJsonDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Stray closing brackets leave the depth at 0; a negative depth would let later nesting pass
      // the limit.
      --depth;
    }
  }
  return false;
}

std::optional<InJson> parse_json_text(std::string_view text, std::string* err) {
  if (json_nests_too_deep(text)) {
    if (err) *err = json_too_deep_message();
    return std::nullopt;
  }
  try {
    return InJson::parse(text);
  } catch (const InJson::exception& e) {
    if (err) *err = e.what();
    return std::nullopt;
  }
}

InJson parse_json_or_discarded(std::string_view text) {
  auto parsed = parse_json_text(text);
  return parsed ? std::move(*parsed) : InJson(InJson::value_t::discarded);
}

// The serializer writes into its own adapter of out_, which appends.
struct JsonWriter::Impl {
  // The serializer and the raw writes append to the same string, so pieces land in the order of
  // the calls.
  explicit Impl(std::string& out)
      : serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                   OutJson::error_handler_t::replace) {}
  nlohmann::detail::serializer<OutJson> serializer;
};

JsonWriter::JsonWriter(std::string& out) : out_(out), impl_(std::make_unique<Impl>(out)) {}
JsonWriter::~JsonWriter() = default;

void JsonWriter::integer(int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, end);
}

void JsonWriter::number(double v) {
  // JSON has no NaN or infinity.
  if (!std::isfinite(v)) return null();
  impl_->serializer.dump(OutJson(v), false, false, 0);
}

void JsonWriter::string(const std::string& v) { impl_->serializer.dump(OutJson(v), false, false, 0); }

void JsonWriter::value(const OutJson& v) { impl_->serializer.dump(v, false, false, 0); }

}  // namespace ledgora
