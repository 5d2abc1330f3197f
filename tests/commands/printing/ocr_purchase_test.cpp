// parse_ocr_purchase_text as a table of OCR lines: separators, rupee signs,
// "Rs." prefixes, totals and headings skipped, and the refusal when no line
// is an item line. Runs without an open company.
#include <gtest/gtest.h>

#include "support/test_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Adds one helper to the command fixture. parse sends the text through the dispatcher by command
// name and hands back the parsed list, for tests that expect success; tests of a refusal use call
// or err instead.
class OcrPurchase : public testing::CommandFixture {
 protected:
  json parse(const std::string& text) { return ok("parse_ocr_purchase_text", json{{"text", text}}.dump()); }
};

// Compared in full, with the dash spelled as its UTF-8 bytes, so any rewording of the command's
// message has to be repeated here.
constexpr const char* kNoLines =
    "invalid input: could not parse any lines \xE2\x80\x94 paste OCR text as: ItemName Qty Price";

// Each line is sent as a text of its own. A skipped line then leaves no item at all, and the skip
// shows up as the refusal kNoLines.
TEST_F(OcrPurchase, ItemLinesAndTheLinesPassedOver) {
  struct Case {
    const char* line;
    const char* item;  // nullptr: skipped
    double quantity, price;
  };
  // Quantity and price are the last two fields and the rest is the name: "Rice, Basmati, 2, 120"
  // keeps its first comma. Heading words match whole, so "Totals 3 4" is skipped while "Subtotal 1
  // 2" is an item. The rupee literals are split before the digits because a \x escape takes in
  // every hex digit that follows it.
  const Case cases[] = {
      {"Sugar 2 45", "Sugar", 2, 45},
      {"Basmati Rice 5kg 120", "Basmati Rice", 5, 120},
      {"Toor Dal | 2 | \xE2\x82\xB9" "110", "Toor Dal", 2, 110},
      {"Rice, Basmati, 2, 120", "Rice, Basmati", 2, 120},
      {"Ghee 1 Rs.550", "Ghee", 1, 550},
      {"Ghee 1 RS 550.50", nullptr, 0, 0},  // "550.50" is the price, "RS" the quantity: not an amount
      {"Ghee 1 rs550.50", "Ghee", 1, 550.5},
      {"Oil Tin 1 \xE2\x82\xB9" "1,250.00", "Oil Tin", 1, 1250},
      {"  Salt \t 3   20  ", "Salt", 3, 20},
      {"Rice, 2", nullptr, 0, 0},
      {"Tea 0 50", nullptr, 0, 0},
      {"Tea 2 -50", nullptr, 0, 0},
      {"Tea 2", nullptr, 0, 0},
      {"Oil 1 Rs.150/-", nullptr, 0, 0},
      {"Tea | x | y", nullptr, 0, 0},  // pipes decide; no second try with blanks
      {"Grand Total 500", nullptr, 0, 0},
      {"CGST 9% 45", nullptr, 0, 0},
      {"Sub   Total: 1000", nullptr, 0, 0},
      {"THANK you 1 2", nullptr, 0, 0},
      {"Date: 01/04/2024 1 2", nullptr, 0, 0},
      {"Invoice No 55", nullptr, 0, 0},
      {"Totals 3 4", nullptr, 0, 0},
      {"Subtotal 1 2", "Subtotal", 1, 2},
      {"Item Qty Rate Amount", nullptr, 0, 0},
      {"# Particulars: Qty: Price:", nullptr, 0, 0},
      {"Sr Item Qty Rate", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // call gives the raw answer text, so key order and number format are tested too; a plain json
    // object would sort price before quantity.
    const std::string answer = call("parse_ocr_purchase_text", json{{"text", c.line}}.dump());
    if (!c.item) {
      EXPECT_EQ(answer, (json{{"err", kNoLines}}.dump()));
      continue;
    }
    // The answer text keeps the record's key order.
    const nlohmann::ordered_json expected = {
        {"ok", {{{"item_name", c.item}, {"quantity", c.quantity}, {"price", c.price}}}}};
    EXPECT_EQ(answer, expected.dump());
  }
}

TEST_F(OcrPurchase, ABillKeepsItsItemLinesInOrder) {
  // Mixes CRLF ends, an empty line, headings, a tax line and totals around two items with
  // different separators, so only Sugar and Toor Dal may remain.
  const std::string bill =
      "SHREE TRADERS\r\nInvoice No 55\r\nDate: 01/04/2024\r\n\r\nItem Qty Rate\r\nSugar 2 45\r\n"
      "Toor Dal | 2 | \xE2\x82\xB9" "110\r\nSub Total: 200\r\nCGST 9% 18\r\nGrand Total 236\r\nThank you";
  EXPECT_EQ(parse(bill), json::parse(R"([{"item_name":"Sugar","quantity":2.0,"price":45.0},
                                         {"item_name":"Toor Dal","quantity":2.0,"price":110.0}])"));
  std::string lf = bill;
  // Erases one carriage return per turn until find reports none, leaving the same bill with LF
  // ends, which must parse alike.
  for (size_t at; (at = lf.find('\r')) != std::string::npos;) lf.erase(at, 1);
  EXPECT_EQ(parse(lf), parse(bill));
}

TEST_F(OcrPurchase, NothingToReadIsRefused) {
  // No text, blank lines only, and lines that are all skipped end in the same refusal rather than
  // an empty list.
  for (const char* text : {"", "\n \n", "Item Qty Rate\nGrand Total 500\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(err("parse_ocr_purchase_text", json{{"text", text}}.dump()), kNoLines);
  }
}

}  // namespace
}  // namespace ledgora
