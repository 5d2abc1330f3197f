// Billing records: defaults only for missing fields, required fields, the
// kinds' error texts, array lengths and the encoded key order.
#include <gtest/gtest.h>

#include <limits>

#include "records/billing_records.h"
#include "record_test_util.h"

namespace ledgora {
namespace {

using testing::decode_error;
using testing::decode_ok;
using testing::encode_text;
using testing::encoded_keys;
using testing::ErrorCase;

// Both texts must decode to the same Party. The second only adds the unknown key Extra, whose
// nested value has to be skipped whole instead of stopping the decode.
TEST(BillingRecords, PartyDefaultsAndSkippedKeys) {
  for (const char* json : {R"({"party_type":"customer","name":"Ravi"})",
                           R"({"party_type":"customer","name":"Ravi","Extra":{"x":[null]}})"}) {
    Party p = decode_ok<Party>(json);
    EXPECT_EQ(p.id, "");
    // These fields are optionals, so a missing key leaves them empty. The two balances below are
    // plain numbers and start at 0.0 instead.
    EXPECT_FALSE(p.gstin || p.phone || p.email || p.billing_address || p.shipping_address || p.state_code ||
                 p.credit_limit || p.notes);
    EXPECT_EQ(p.opening_balance, 0.0);
    EXPECT_EQ(p.balance, 0.0);
    EXPECT_EQ(p.price_mode, "retail");
  }
  EXPECT_EQ(decode_ok<Party>(R"({"party_type":"c","name":"x","credit_limit":5000})").credit_limit, 5000.0);
  // The array form fills fields by position, so moving a field in the record changes what an array
  // means. These 13 elements put 10 at position 9 (opening_balance) and "n" at position 12
  // (notes); price_mode, at position 13, is left to its default.
  Party arr = decode_ok<Party>(R"(["p1","customer","Ravi",null,null,null,null,null,null,10,0,null,"n"])");
  EXPECT_EQ(arr.id, "p1");
  EXPECT_EQ(arr.opening_balance, 10.0);
  EXPECT_EQ(arr.notes, "n");
  EXPECT_EQ(arr.price_mode, "retail");
}

// A default stands in for a missing key only, so an explicit null for price_mode is an error. Keys
// match by exact case: Name counts as unknown and leaves name missing.
TEST(BillingRecords, PartyErrors) {
  // The length in a too-short error is the position of the first absent element without a default,
  // not the number of elements given. The nine-element array lacks positions 9 and 10, which have
  // defaults, so credit_limit at 11 is reported; the empty array gets past id and stops at
  // party_type, position 1. A too-long array reports its real count, 15.
  const ErrorCase cases[] = {
      {R"({})", "missing field `party_type`"},
      {R"({"party_type":"c","Name":"x"})", "missing field `name`"},
      {R"({"party_type":"c","name":"x","price_mode":null})", "invalid type: null, expected a string"},
      {R"(["",  "c", "x", null, null, null, null, null, null])",
       "invalid length 11, expected struct Party with 14 elements"},
      {R"([])", "invalid length 1, expected struct Party with 14 elements"},
      {R"(["","c","x",null,null,null,null,null,null,0,0,null,null,"retail","x"])",
       "invalid length 15, expected fewer elements in array"},
      {R"("Ravi")", "invalid type: string \"Ravi\", expected struct Party"},
      {R"(null)", "invalid type: null, expected struct Party"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error<Party>(c.json), c.want) << c.json;
}

TEST(BillingRecords, InvoiceInputAndLines) {
  // A line needs only its name: quantity falls back to 1, while the price, discount, tax and cost
  // numbers fall back to 0.
  InvoiceLineInput line = decode_ok<InvoiceLineInput>(R"({"item_name":"Tea"})");
  EXPECT_EQ(line.quantity, 1.0);
  EXPECT_EQ(line.price + line.discount_pct + line.gst_rate + line.cost_price, 0.0);
  EXPECT_FALSE(line.item_id || line.hsn_sac || line.unit || line.variant_id || line.variant_name);

  // The key lines must be present even when its list is empty, whereas payments may be left out
  // and then reads as an empty list.
  InvoiceInput in = decode_ok<InvoiceInput>(R"({"doc_type":"sale","invoice_date":"2024-05-01","lines":[]})");
  EXPECT_TRUE(in.payments.empty());
  EXPECT_FALSE(in.is_inter_state || in.price_includes_tax);
  EXPECT_EQ(in.bill_discount_amount + in.paid_amount, 0.0);
  EXPECT_FALSE(in.id.has_value());

  InvoicePaymentSplit split = decode_ok<InvoicePaymentSplit>(R"(["cash"])");
  EXPECT_EQ(split.mode, "cash");
  EXPECT_EQ(split.amount, 0.0);

  // 18 elements end with payment_mode; payments and godown_id have defaults.
  const std::string eighteen = R"(["", null, null, "sale", null, null, null, "2024-05-01", null, false, 0,)"
                               R"( false, null, null, null, null, 0, null])";
  // When several required keys are missing, the first in field order is named: the text with only
  // lines lacks invoice_date too, but doc_type comes earlier. Three nulls are accepted for
  // positions 0 to 2, so the error points at position 3, doc_type. The 18-element array skips the
  // defaults at 18 and 19 and fails at 20, the last position.
  const ErrorCase cases[] = {
      {R"({"doc_type":"sale","invoice_date":"2024-05-01"})", "missing field `lines`"},
      {R"({"lines":[]})", "missing field `doc_type`"},
      {R"([null, null, null])", "invalid length 3, expected struct InvoiceInput with 21 elements"},
      {eighteen.c_str(), "invalid length 20, expected struct InvoiceInput with 21 elements"},
      {R"({"doc_type":"sale","invoice_date":"d","lines":[7]})",
       "invalid type: integer `7`, expected struct InvoiceLineInput"},
      {R"({"doc_type":"sale","invoice_date":"d","lines":[{"item_name":"a","quantity":"2"}]})",
       "invalid type: string \"2\", expected f64"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error<InvoiceInput>(c.json), c.want) << c.json;
}

TEST(BillingRecords, PaymentsAndModes) {
  // An omitted is_active means true, unlike is_system, which falls back to false.
  PaymentMode mode = decode_ok<PaymentMode>(R"({"name":"Cash","code":"cash"})");
  EXPECT_EQ(mode.id, "");
  EXPECT_TRUE(mode.is_active);
  EXPECT_EQ(mode.sort_order, 0);
  EXPECT_FALSE(mode.is_system);

  // The integer 100 is accepted for a floating-point field and becomes 100.0; the reverse
  // conversion is refused further down.
  PaymentInput pay = decode_ok<PaymentInput>(
      R"({"payment_type":"in","amount":100,"mode":"cash","payment_date":"2024-05-01"})");
  EXPECT_TRUE(pay.allocations.empty());
  EXPECT_EQ(pay.amount, 100.0);

  EXPECT_EQ(decode_ok<EWayBillInput>(R"({"invoice_id":"i","vehicle_no":"KA01","distance_km":120})").distance_km,
            120.0);

  // An i64 field refuses any number written with a fraction part, even a whole one such as 2.0.
  EXPECT_EQ(decode_error<PaymentMode>(R"({"name":"C","code":"c","sort_order":2.0})"),
            "invalid type: floating point `2.0`, expected i64");
  // This number is 2^63, one above the largest i64. It is still an integer, so the error is about
  // its value and not its type.
  EXPECT_EQ(decode_error<PaymentMode>(R"({"name":"C","code":"c","sort_order":9223372036854775808})"),
            "invalid value: integer `9223372036854775808`, expected i64");
  // amount sorts before mode, so its error is the one reported.
  EXPECT_EQ(decode_error<PaymentInput>(R"({"payment_type":"in","amount":"x","mode":5,"payment_date":"d"})"),
            "invalid type: string \"x\", expected f64");
  // Leaving allocations out gives an empty list, but null is not taken as a list.
  EXPECT_EQ(decode_error<PaymentInput>(
                R"({"payment_type":"in","amount":1,"mode":"c","payment_date":"d","allocations":null})"),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(decode_error<PaymentAllocationInput>(R"({"invoice_id":"i"})"), "missing field `amount`");
  EXPECT_EQ(decode_error<SendEinvoiceEmailInput>(
                R"({"api_base_url":"u","to_email":"t","from_email":"f","from_name":"n","subject":"s"})"),
            "missing field `text_body`");
}

TEST(BillingRecords, EncodesEveryFieldInOrder) {
  Payment p;
  p.id = "p1";
  p.payment_type = "in";
  // Whole amounts in floating-point fields keep a decimal part in the output, so 500 is written as
  // 500.0. Unset optionals are written as null instead of being dropped, which keeps the set of
  // keys the same.
  p.amount = 500;
  p.mode = "cash";
  p.payment_date = "2024-05-01";
  p.created_at = "2024-05-01T10:00:00+00:00";
  EXPECT_EQ(encode_text(p),
            R"({"id":"p1","payment_type":"in","party_id":null,"party_name":null,"amount":500.0,"mode":"cash",)"
            R"("reference":null,"payment_date":"2024-05-01","notes":null,"created_at":"2024-05-01T10:00:00+00:00",)"
            R"("invoice_id":null,"invoice_number":null})");

  Party party;
  party.party_type = "customer";
  party.name = "Ravi";
  // JSON has no way to write infinity, so the encoder puts null in its place; the finite
  // opening_balance beside it stays 0.0.
  party.balance = std::numeric_limits<double>::infinity();
  EXPECT_EQ(encode_text(party),
            R"({"id":"","party_type":"customer","name":"Ravi","gstin":null,"phone":null,"email":null,)"
            R"("billing_address":null,"shipping_address":null,"state_code":null,"opening_balance":0.0,)"
            R"("balance":null,"credit_limit":null,"notes":null,"price_mode":"retail"})");

  // A saved document: 30 keys, its lines before the revocation stamp.
  auto keys = encoded_keys(Invoice{});
  // This has to be a fatal check, because the lines below index up to keys[29] and would read past
  // the end of a shorter list.
  ASSERT_EQ(keys.size(), 30u);
  EXPECT_EQ(keys[27], "source_doc_id");
  EXPECT_EQ(keys[28], "lines");
  EXPECT_EQ(keys[29], "deleted_at");

  DashboardSummary d;
  // The braces fill members in declaration order: date, sales, purchases. Counts print as 0 while
  // money prints as 0.0, and the untouched top_items is written as [] rather than null.
  d.days.push_back({"2024-05-01", 100, 0});
  d.recent_sales.push_back({"i1", "INV-1", "2024-05-01", std::nullopt, 100});
  EXPECT_EQ(encode_text(d),
            R"({"total_sales":0.0,"total_purchase":0.0,"receivables":0.0,"payables":0.0,"invoice_count":0,)"
            R"("low_stock_count":0,"today_sales":0.0,"receivable_party_count":0,)"
            R"("days":[{"date":"2024-05-01","sales":100.0,"purchases":0.0}],)"
            R"("recent_sales":[{"id":"i1","number":"INV-1","date":"2024-05-01","party_name":null,)"
            R"("grand_total":100.0}],"top_items":[]})");
}

}  // namespace
}  // namespace ledgora
