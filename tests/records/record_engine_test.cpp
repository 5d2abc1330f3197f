// The record engine on records of the test's own: decoding both forms,
// defaults, exact error texts, encoding order, and row reading.
#include <gtest/gtest.h>

#include "records/record.h"
#include "record_test_util.h"

namespace ledgora {
namespace {

// These tests drive the record engine with small structs, each giving a static spec() that lists
// its fields in order. That one order serves as the element order of the array form, the key order
// of the output and the column order of a row read. Decoding is checked through decode_ok and
// decode_error, which start from a value-initialised record and JSON text. Encoding is checked
// both as a value turned into text and as text written directly, and the two must agree.
struct TParty {
  std::string id, party_type, name;
  std::optional<std::string> gstin, phone, email, billing_address, shipping_address, state_code;
  double opening_balance = 0, balance = 0;
  std::optional<double> credit_limit;
  std::optional<std::string> notes;
  std::string price_mode;
  // A third argument to field() is the value used when the input has none. An optional without
  // one, such as gstin, may be missing from an object, but an array that ends before it is
  // refused. The spec is a function-local static, so it is built once, on the first call.
  static const RecordSpec<TParty>& spec() {
    static const RecordSpec<TParty> s{
        "Party",
        {field("id", &TParty::id, std::string()), field("party_type", &TParty::party_type),
         field("name", &TParty::name), field("gstin", &TParty::gstin), field("phone", &TParty::phone),
         field("email", &TParty::email), field("billing_address", &TParty::billing_address),
         field("shipping_address", &TParty::shipping_address), field("state_code", &TParty::state_code),
         field("opening_balance", &TParty::opening_balance, 0.0), field("balance", &TParty::balance, 0.0),
         field("credit_limit", &TParty::credit_limit), field("notes", &TParty::notes),
         field("price_mode", &TParty::price_mode, std::string("retail"))}};
    return s;
  }
};

// Neither field has a default, so both must be present. The spec's name, not the struct's, is what
// the error texts quote.
struct TMode {
  std::string code;
  int64_t sort_order = 0;
  static const RecordSpec<TMode>& spec() {
    static const RecordSpec<TMode> s{"PaymentMode", {field("code", &TMode::code), field("sort_order", &TMode::sort_order)}};
    return s;
  }
};

// One field is enough to reach the singular "1 element" in the length error.
struct TLine {
  double qty = 0;
  static const RecordSpec<TLine>& spec() {
    static const RecordSpec<TLine> s{"InvoiceLineInput", {field("qty", &TLine::qty)}};
    return s;
  }
};

// Here id has an explicit nullopt default, unlike the optionals of TParty, so an array may stop
// before it. The required lines field stands last, so such an array still fails there.
struct TInput {
  std::string doc_type;
  std::optional<std::string> id;
  bool flag = false;
  std::vector<TLine> lines;
  static const RecordSpec<TInput>& spec() {
    static const RecordSpec<TInput> s{"InvoiceInput",
                                      {field("doc_type", &TInput::doc_type), field("id", &TInput::id, std::nullopt),
                                       field("flag", &TInput::flag, false), field("lines", &TInput::lines)}};
    return s;
  }
};

using testing::decode_error;
using testing::decode_ok;

TEST(RecordEngine, ObjectFormDefaultsAndSkippedKeys) {
  // Unknown keys are skipped whole, nested values included.
  auto p = decode_ok<TParty>(R"({"party_type":"customer","name":"Ravi","Extra":{"deep":[1]}})");
  EXPECT_EQ(p.id, "");
  EXPECT_EQ(p.price_mode, "retail");
  EXPECT_EQ(p.opening_balance, 0);
  EXPECT_FALSE(p.gstin.has_value());
  EXPECT_FALSE(p.credit_limit.has_value());
  // An integer in the JSON is accepted for a double field.
  auto q = decode_ok<TParty>(R"({"party_type":"customer","name":"Ravi","credit_limit":5000})");
  EXPECT_EQ(q.credit_limit, 5000.0);
}

TEST(RecordEngine, DecodeErrorTexts) {
  // The length in a short array's error is the position of the first field with neither an element
  // nor a default. Nine elements end at state_code, the two balances at 9 and 10 take their
  // defaults, and credit_limit at 11 has none, so the text says 11. An empty array says 1, because
  // id has a default and party_type does not. Keys match by exact case, so "Name" leaves name
  // missing.
  struct Case {
    const char* json;
    const char* want;
  } party_cases[] = {
      {R"({})", "missing field `party_type`"},
      {R"({"party_type":"c","Name":"x"})", "missing field `name`"},
      {R"({"party_type":"c","name":"x","price_mode":null})", "invalid type: null, expected a string"},
      {R"({"party_type":"c","name":"x","balance":"5"})", "invalid type: string \"5\", expected f64"},
      {R"({"party_type":"c","name":true})", "invalid type: boolean `true`, expected a string"},
      {R"(["", "c", "x", null, null, null, null, null, null])",
       "invalid length 11, expected struct Party with 14 elements"},
      {R"([])", "invalid length 1, expected struct Party with 14 elements"},
      {R"(["","c","x",null,null,null,null,null,null,0,0,null,null,"retail","extra"])",
       "invalid length 15, expected fewer elements in array"},
      {R"("party")", "invalid type: string \"party\", expected struct Party"},
      {R"(null)", "invalid type: null, expected struct Party"},
      {R"(7)", "invalid type: integer `7`, expected struct Party"},
  };
  for (const auto& c : party_cases) EXPECT_EQ(decode_error<TParty>(c.json), c.want) << c.json;

  // A number written with a fraction or an exponent is refused for an integer field even when it
  // is whole, and 1e3 is quoted as 1000.0. 9223372036854775808 is one above the int64 maximum: an
  // integer out of range, hence "invalid value" and not "invalid type".
  struct Case2 {
    const char* json;
    const char* want;
  } mode_cases[] = {
      {R"({"code":"x","sort_order":2.0})", "invalid type: floating point `2.0`, expected i64"},
      {R"({"code":"x","sort_order":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"code":"x","sort_order":-3.5})", "invalid type: floating point `-3.5`, expected i64"},
      {R"({"code":"x","sort_order":1e3})", "invalid type: floating point `1000.0`, expected i64"},
      {R"({"code":"x","sort_order":[]})", "invalid type: sequence, expected i64"},
      {R"({"code":{},"sort_order":1})", "invalid type: map, expected a string"},
      {R"(["x"])", "invalid length 1, expected struct PaymentMode with 2 elements"},
  };
  for (const auto& c : mode_cases) EXPECT_EQ(decode_error<TMode>(c.json), c.want) << c.json;

  // Keys are visited in byte order, so doc_type is decoded before lines.
  EXPECT_EQ(decode_error<TInput>(R"({"lines":[7],"doc_type":5})"), "invalid type: integer `5`, expected a string");
  // With doc_type valid, decoding gets as far as lines, whose element 7 is neither of the two
  // forms a record can take.
  EXPECT_EQ(decode_error<TInput>(R"({"lines":[7],"doc_type":"sale"})"),
            "invalid type: integer `7`, expected struct InvoiceLineInput");
  // A record may come as an object or an array, but a list only as an array.
  EXPECT_EQ(decode_error<TInput>(R"({"doc_type":"sale","lines":{}})"), "invalid type: map, expected a sequence");
  EXPECT_EQ(decode_error<TLine>(R"([])"), "invalid length 0, expected struct InvoiceLineInput with 1 element");
}

TEST(RecordEngine, ArrayFormAndNestedForms) {
  // Thirteen elements for fourteen fields: only price_mode is left out, and it has a default.
  auto p = decode_ok<TParty>(R"(["p1","customer","Ravi",null,null,null,null,null,null,10,0,null,"n"])");
  EXPECT_EQ(p.id, "p1");
  EXPECT_EQ(p.opening_balance, 10);
  EXPECT_EQ(p.notes, "n");
  EXPECT_EQ(p.price_mode, "retail");
  // Defaults that stand before a required field count in the length text.
  EXPECT_EQ(decode_error<TInput>(R"(["sale"])"), "invalid length 3, expected struct InvoiceInput with 4 elements");
  // Null stands for the absent id, and the lines mix the array and the object form within one
  // list.
  auto in = decode_ok<TInput>(R"(["sale", null, true, [[2], {"qty": 3}]])");
  ASSERT_EQ(in.lines.size(), 2u);
  EXPECT_EQ(in.lines[0].qty, 2);
  EXPECT_EQ(in.lines[1].qty, 3);
}

TEST(RecordEngine, EncodesEveryFieldInDeclaredOrder) {
  TParty p;
  p.id = "p1";
  p.party_type = "customer";
  p.name = "Ravi \"R\"";
  // JSON has no NaN, so this balance must come out as null. The unset optionals are written as
  // null too, not left out.
  p.balance = std::numeric_limits<double>::quiet_NaN();
  p.price_mode = "retail";
  EXPECT_EQ(to_json_text(encode_record(p)),
            R"({"id":"p1","party_type":"customer","name":"Ravi \"R\"","gstin":null,"phone":null,"email":null,)"
            R"("billing_address":null,"shipping_address":null,"state_code":null,"opening_balance":0.0,)"
            R"("balance":null,"credit_limit":null,"notes":null,"price_mode":"retail"})");
}

// Holds text, both number types, a flag, raw JSON, an optional record and a list of optional
// records, so one value exercises the writer for all of these.
struct TAny {
  std::string text;
  double amount = 0;
  int64_t count = 0;
  bool flag = false;
  InJson extra;
  std::optional<TMode> mode;
  std::vector<std::optional<TLine>> lines;
  static const RecordSpec<TAny>& spec() {
    static const RecordSpec<TAny> s{
        "Any",
        {field("text", &TAny::text), field("amount", &TAny::amount), field("count", &TAny::count),
         field("flag", &TAny::flag), field("extra", &TAny::extra), field("mode", &TAny::mode),
         field("lines", &TAny::lines)}};
    return s;
  }
};

// Answers are written straight to text: the text must be the encoded
// value's, byte for byte, for every kind of value.
TEST(RecordEngine, WrittenTextIsTheEncodedValuesText) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Beside plain text these cover escapes, control characters, invalid UTF-8, a character cut
  // short and an embedded NUL. The last needs its length of 6, since a plain literal would end at
  // the NUL.
  const std::string texts[] = {"", "plain", "quote \" and \\ back", "tab\tline\nctl\x01\x1f", "\xff\xfe bad",
                               "half \xe2\x82", "₹ 1,200 — ok 😀", std::string("nul\0in", 6)};
  // Includes negative zero, a subnormal, magnitudes that may call for an exponent, and the three
  // values JSON cannot hold.
  const double amounts[] = {0.0, -0.0, 0.1, 100.0, 1e21, 1e-7, 123456789.125, -4.5e-310, nan, inf, -inf, 1e12};
  const int64_t counts[] = {0, -1, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  int checked = 0;
  for (const std::string& text : texts) {
    for (double amount : amounts) {
      for (int64_t count : counts) {
        TAny a;
        a.text = text;
        a.amount = amount;
        a.count = count;
        a.flag = count < 0;
        a.extra = InJson::parse(R"({"b":[1,2.5,"x"],"a":null})");
        // A count of 0 leaves mode empty, so the null branch of an optional record is written as
        // well.
        if (count != 0) a.mode = TMode{text, count};
        a.lines = {TLine{amount}, std::nullopt, TLine{1.5}};
        std::string written;
        {
          // The inner block ends the writer's life before the text is compared. Two equal elements
          // make the separator between records part of the check.
          JsonWriter w(written);
          Codec<std::vector<TAny>>::write(w, std::vector<TAny>{a, a});
        }
        // ASSERT stops at the first mismatch instead of reporting the same fault for up to 384
        // combinations.
        ASSERT_EQ(written, to_json_text(Codec<std::vector<TAny>>::encode({a, a}))) << text << " " << amount;
        ++checked;
      }
    }
  }
  // Proves that the loops ran over the full product, 384. A value added to one of the lists
  // changes its factor here.
  EXPECT_EQ(checked, 8 * 12 * 4);
}

TEST(RecordEngine, ReadsRowsByDeclaredOrder) {
  auto conn = db::Connection::open_memory();
  ASSERT_TRUE(conn.ok());
  // The columns have no matching names, so the read can only go by position.
  auto mode = db::query_one_row(*conn, "SELECT 'cash', 3", {}, [](const db::Row& r) { return read_record<TMode>(r); });
  ASSERT_TRUE(mode.ok());
  EXPECT_EQ(mode->code, "cash");
  EXPECT_EQ(mode->sort_order, 3);
  // The alias serves only the error text, which quotes the column's name. 1.5 is refused for an
  // integer field, not cut to 1.
  auto bad = db::query_one_row(*conn, "SELECT 'cash', 1.5 AS sort_order", {},
                               [](const db::Row& r) { return read_record<TMode>(r); });
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "Invalid column type Real at index: 1, name: sort_order");
}

}  // namespace
}  // namespace ledgora
