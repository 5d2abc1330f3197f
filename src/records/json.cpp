#include "records/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ledgora {

std::string float_word(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out(buf, res.ptr);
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
  return value.dump(-1, ' ', false, OutJson::error_handler_t::replace);
}

// The serializer writes into its own adapter of out_, which appends.
struct JsonWriter::Impl {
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
  if (!std::isfinite(v)) return null();
  impl_->serializer.dump(OutJson(v), false, false, 0);
}

void JsonWriter::string(const std::string& v) { impl_->serializer.dump(OutJson(v), false, false, 0); }

void JsonWriter::value(const OutJson& v) { impl_->serializer.dump(v, false, false, 0); }

}  // namespace ledgora
