// One shop on three PCs, each a ledgora-cli process with its own data folder
// and clock: the server PC, a counter on its LAN, and a PC at home that syncs
// through ledgora-portal. A seeded random run sells and buys with cash taken,
// edits one bill on two PCs before they sync, revokes a sale another PC edits,
// deletes or pays, takes payments on their own and deletes them, adjusts
// stock, sells items with variants with and without a variant, converts one
// estimate on two PCs; the counter and the home PC go offline for spells, the
// counter's clock steps back and the home PC runs a day ahead for a while.
// Every PC's books hold after every step. Once every PC has synced until
// nothing moves (a day later, so that the home PC's rows no longer wait),
// the test reads each PC's file with plain SQL and works the figures out
// itself from the documents that stand: every PC holds the same documents,
// and every stored stock, balance and paid amount is what they give.
//
// The faults the run found have tests of their own at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <string_view>
#include <tuple>
#include <vector>

#include "support/ledger_invariant.h"
#include "support/shop_books.h"
#include "support/sync_processes.h"
#include "support/test_env.h"
#include "support/three_pc_shop.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

// What each document type does: the direction its lines move stock and the
// sign its total puts on its party's balance (+ the party owes the shop
// more). Restated from the product's table of types; any other type does
// neither.
struct TypeEffect {
  std::string_view doc_type;
  int stock, balance;
};
// clang-format off
constexpr TypeEffect kTypeEffects[] = {
    // type            stock  balance
    {"sale",            -1,    +1},
    {"purchase",        +1,    -1},
    {"sale_return",     +1,    -1},
    {"purchase_return", -1,    +1},
    {"challan",         -1,     0},
    {"grn",             +1,     0},
    {"estimate",         0,     0},
    {"purchase_order",   0,     0},
};
// clang-format on

TypeEffect effect_of(std::string_view doc_type) {
  for (const TypeEffect& e : kTypeEffects) {
    if (e.doc_type == doc_type) return e;
  }
  return {doc_type, 0, 0};
}

// The note of a payment taken with a document.
constexpr const char* kTakenWithDocument = "Invoice payment";

// A bill's total from its lines (no tax and no discount in this run): the
// sum of quantity times price, in whole rupees, halves away from zero.
int64_t total_of(const BookDocument& d) {
  int64_t sum = 0;
  for (const BookLine& l : d.lines) sum += std::llround(l.qty * static_cast<double>(l.price));
  const int64_t rupees = sum >= 0 ? (sum + 50) / 100 : -((-sum + 50) / 100);
  return rupees * 100;
}

std::string status_of(int64_t total, int64_t paid) {
  if (total <= 0 || paid >= total) return "paid";
  return paid > 0 ? "partial" : "unpaid";
}

struct ExpectedBill {
  int64_t total = 0, paid = 0, due = 0;
  std::string status;
};

struct ExpectedFigures {
  std::map<std::string, double> item_stock, variant_stock;
  std::map<std::string, int64_t> balance;  // paise
  std::map<std::string, ExpectedBill> bills;
  std::vector<std::string> unknown;  // rows naming what the books do not hold
};

// The figures the documents that stand give, worked out here:
// - stock: openings and adjustments, and each live document's lines by its
//   type's direction; a variant's own, its item's with the variants' (an
//   inactive variant's stock is not its item's);
// - a party's balance: its opening balance, each live document's total by
//   its type's sign, and each live payment (- in, + out) but one taken with
//   a document that moves no balance (an estimate's advance);
// - a live bill's paid amount: its live payments' allocations, within 0 and
//   its total; the rest is due.
ExpectedFigures expected_figures(const Books& b) {
  ExpectedFigures f;
  for (const auto& [id, item] : b.items) f.item_stock[id] = 0;
  for (const auto& [id, v] : b.variants) f.variant_stock[id] = 0;
  for (const auto& [id, p] : b.parties) f.balance[id] = p.opening;
  auto move = [&](const std::string& item, const std::string& variant, double qty) {
    if (!variant.empty()) {
      auto v = b.variants.find(variant);
      if (v == b.variants.end()) {
        f.unknown.push_back("variant " + variant);
        return;
      }
      f.variant_stock[variant] += qty;
      if (!v->second.active) return;
    }
    if (!b.items.count(item)) {
      f.unknown.push_back("item " + item);
      return;
    }
    f.item_stock[item] += qty;
  };
  auto owes = [&](const std::string& party, int64_t paise) {
    if (party.empty()) return;
    if (!b.parties.count(party)) {
      f.unknown.push_back("party " + party);
      return;
    }
    f.balance[party] += paise;
  };
  for (const auto& [id, m] : b.movements) move(m.item, m.variant, m.qty);
  for (const auto& [id, d] : b.documents) {
    if (!d.live) continue;
    const TypeEffect e = effect_of(d.doc_type);
    for (const BookLine& l : d.lines) {
      if (!l.item.empty()) move(l.item, l.variant, e.stock * l.qty);
    }
    owes(d.party, e.balance * total_of(d));
  }
  std::map<std::string, int64_t> allocated;
  for (const auto& [id, p] : b.payments) {
    if (!p.live) continue;
    bool advance = false;
    for (const BookAllocation& a : p.allocations) {
      allocated[a.invoice] += a.amount;
      auto d = b.documents.find(a.invoice);
      advance |= p.notes == kTakenWithDocument && d != b.documents.end() && effect_of(d->second.doc_type).balance == 0;
    }
    if (!advance) owes(p.party, p.payment_type == "out" ? p.amount : -p.amount);
  }
  for (const auto& [id, d] : b.documents) {
    if (!d.live) continue;
    ExpectedBill& bill = f.bills[id];
    bill.total = total_of(d);
    bill.paid = std::max<int64_t>(0, std::min(allocated[id], bill.total));
    bill.due = bill.total - bill.paid;
    bill.status = status_of(bill.total, bill.paid);
  }
  return f;
}

// Each stored figure that is not what `want` says, one line each.
std::string figure_mismatches(const Books& b, const ExpectedFigures& want) {
  std::string out;
  for (const std::string& u : want.unknown) out += "a row names an unknown " + u + "\n";
  for (const auto& [id, item] : b.items) {
    const double w = want.item_stock.at(id);
    if (std::abs(item.stock - w) > 1e-6) {
      out += "item " + item.name + ": stock " + std::to_string(item.stock) + ", documents give " + std::to_string(w) +
             "\n";
    }
  }
  for (const auto& [id, v] : b.variants) {
    const double w = want.variant_stock.at(id);
    if (std::abs(v.stock - w) > 1e-6) {
      out += "variant " + id + " of item " + v.item + ": stock " + std::to_string(v.stock) + ", documents give " +
             std::to_string(w) + "\n";
    }
  }
  for (const auto& [id, p] : b.parties) {
    if (p.balance != want.balance.at(id)) {
      out += "party " + p.name + ": balance " + rupees_text(p.balance) + ", documents give " +
             rupees_text(want.balance.at(id)) + "\n";
    }
  }
  for (const auto& [id, d] : b.documents) {
    if (!d.live) continue;
    const ExpectedBill& w = want.bills.at(id);
    if (d.grand_total != w.total || d.paid != w.paid || d.due != w.due || d.status != w.status) {
      out += d.doc_type + " " + d.number + " (" + id + "): total " + rupees_text(d.grand_total) + " paid " +
             rupees_text(d.paid) + " due " + rupees_text(d.due) + " " + d.status + ", documents give " +
             rupees_text(w.total) + " paid " + rupees_text(w.paid) + " due " + rupees_text(w.due) + " " + w.status +
             "\n";
    }
  }
  return out;
}

// Lines of `a` that `b` lacks, at most a dozen.
std::string lines_only_in(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::string out;
  int n = 0;
  for (const std::string& line : a) {
    if (b.count(line) == 0 && n++ < 12) out += "  " + line + "\n";
  }
  return out;
}

// The run's and the faults' fixture: the shop on three PCs and the check
// of the whole shop against the figures worked out here.
class ShopOracleBase : public ThreePcShop {
 protected:
  // Every PC holds the same documents, every stored figure is what they
  // give, each PC's books hold, and nothing waits.
  void expect_shop_agrees() {
    std::vector<Books> books;
    for (const ShopPcProcess& pc : pcs_) {
      books.push_back(books_of(pc));
      for (const std::string& e : books.back().errors) ADD_FAILURE() << pc.name << ": " << e;
    }
    const std::set<std::string> want = winning_documents(books[0]);
    for (size_t k = 1; k < pcs_.size(); ++k) {
      const std::set<std::string> got = winning_documents(books[k]);
      EXPECT_TRUE(got == want) << "only on the server PC:\n"
                               << lines_only_in(want, got) << "only on the " << pcs_[k].name << " PC:\n"
                               << lines_only_in(got, want);
    }
    for (size_t k = 0; k < pcs_.size(); ++k) {
      EXPECT_EQ(figure_mismatches(books[k], expected_figures(books[k])), "") << pcs_[k].name;
      std::string ledger;
      for (const std::string& m : ledger_mismatches(file_of(pcs_[k]))) ledger += m + "\n";
      EXPECT_EQ(ledger, "") << pcs_[k].name;
      EXPECT_TRUE(pcs_[k].cli->ok("get_sync_status")["waiting"].empty()) << pcs_[k].name;
    }
    // An estimate converted on two PCs is one sale: at most one live
    // document made from each, and none from one that still stands.
    std::map<std::string, int> made_from;
    for (const auto& [id, d] : books[0].documents) {
      if (d.live && !d.source.empty()) ++made_from[d.source];
    }
    for (const auto& [source, n] : made_from) {
      EXPECT_EQ(n, 1) << "documents made from " << source;
      auto estimate = books[0].documents.find(source);
      EXPECT_TRUE(estimate == books[0].documents.end() || !estimate->second.live) << source;
    }
  }
};

// The run, one seed at a time.
class ShopOracle : public ShopOracleBase, public ::testing::WithParamInterface<unsigned> {
 protected:
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool one_in(size_t n) { return pick(n) == 0; }
  void note(const ShopPcProcess& pc, const std::string& what) {
    log_ += "step " + std::to_string(step_) + " " + pc.name + ": " + what + "\n";
  }
  ShopPcProcess& other_than(const ShopPcProcess& pc) {
    std::vector<ShopPcProcess*> others;
    for (ShopPcProcess& p : pcs_) {
      if (&p != &pc) others.push_back(&p);
    }
    return *others[pick(others.size())];
  }
  // One of `ids` live on `pc` (and on `also`), at random; empty for none.
  std::string live_one(const std::vector<std::string>& ids, const ShopPcProcess& pc,
                       const ShopPcProcess* also = nullptr) {
    const Books a = books_of(pc);
    const Books b = also ? books_of(*also) : Books{};
    std::vector<std::string> live;
    for (const std::string& id : ids) {
      auto d = a.documents.find(id);
      if (d == a.documents.end() || !d->second.live) continue;
      if (also) {
        auto e = b.documents.find(id);
        if (e == b.documents.end() || !e->second.live) continue;
      }
      live.push_back(id);
    }
    return live.empty() ? std::string() : live[pick(live.size())];
  }

  // Quantities of 1 to 3 at prices with paise, on a plain item, an item
  // with variants with or without a variant, or no item.
  json random_line() {
    static constexpr double kPrices[] = {12.5, 40, 7.25, 99.99, 18.4};
    const int qty = 1 + static_cast<int>(pick(3));
    const double price = kPrices[pick(std::size(kPrices))];
    switch (pick(6)) {
      case 0:
        return line(rice_, "", qty, price);
      case 1:
        return line(oil_, "", qty, price);
      case 2:
      case 3:
        return line(shirt_, shirt_.variants[pick(shirt_.variants.size())], qty, price);
      case 4:
        return line(shirt_, "", qty, price);
      default:
        return {{"item_id", nullptr}, {"item_name", "Delivery"}, {"quantity", qty}, {"price", price}, {"gst_rate", 0}};
    }
  }
  json random_lines() {
    json lines = json::array();
    for (size_t n = 1 + pick(3); n > 0; --n) lines.push_back(random_line());
    return lines;
  }
  static int64_t lines_total(const json& lines) {
    int64_t sum = 0;
    for (const json& l : lines) sum += l["quantity"].get<int64_t>() * std::llround(l["price"].get<double>() * 100);
    return (sum + 50) / 100 * 100;
  }
  // None, or a quarter to all of what is due, in paise.
  double cash_towards(int64_t due) {
    if (due <= 0 || one_in(2)) return 0;
    return static_cast<double>(due * static_cast<int64_t>(1 + pick(4)) / 4) / 100;
  }
  // A payment seen for the first time after a write on `pc` was made there.
  void keep_payment(const ShopPcProcess& pc, const std::string& id) {
    if (made_on_.emplace(id, pc.name).second) payments_.push_back(id);
  }
  void keep_payments_of(ShopPcProcess& pc, const std::string& bill) {
    for (const json& p : pc.cli->ok("list_invoice_payments", {{"invoiceId", bill}})) keep_payment(pc, p["id"]);
  }
  void new_bill(ShopPcProcess& pc, const char* doc_type) {
    const bool buying = std::string_view(doc_type) == "purchase";
    std::string party = buying ? suppliers_[pick(suppliers_.size())] : customers_[pick(customers_.size())];
    if (!buying && one_in(5)) party.clear();  // a walk-in sale
    const json lines = random_lines();
    json saved =
        pc.cli->ok("save_invoice", {{"input", bill_input(doc_type, party, lines, cash_towards(lines_total(lines)))}});
    if (!saved.is_object()) return;
    (std::string_view(doc_type) == "estimate" ? estimates_ : bills_).push_back(saved["id"]);
    keep_payments_of(pc, saved["id"]);
    note(pc, std::string(doc_type) + " " + saved["id"].get<std::string>() + " total " +
                 rupees_text(lines_total(lines)) + " paid " + std::to_string(saved["paid_amount"].get<double>()));
  }
  // One edit of a live bill: a quantity, a line more or less, or the notes,
  // now and then with more cash taken.
  void edit(ShopPcProcess& pc, const std::string& id) {
    json bill = pc.cli->ok("get_invoice", {{"id", id}});
    if (!bill.is_object()) return;
    json input = edit_input(bill);
    json& lines = input["lines"];
    const size_t k = pick(lines.size());
    std::string what;
    switch (pick(4)) {
      case 0: {
        const int64_t q = lines[k]["quantity"].get<int64_t>();
        lines[k]["quantity"] = q > 1 && one_in(2) ? q - 1 : q + 1;
        what = "a quantity";
        break;
      }
      case 1:
        lines.push_back(random_line());
        what = "a line more";
        break;
      case 2:
        if (lines.size() > 1) {
          lines.erase(k);
          what = "a line less";
        } else {
          what = "the notes";
        }
        break;
      default:
        what = "the notes";
        break;
    }
    input["notes"] = std::string(pc.name) + " at step " + std::to_string(step_);
    const int64_t paid = std::llround(bill["paid_amount"].get<double>() * 100);
    if (const double more = cash_towards(lines_total(lines) - paid);
        more > 0 && one_in(2)) {
      input["paid_amount"] = static_cast<double>(paid) / 100 + more;
      what += ", more cash";
    }
    if (pc.cli->ok("save_invoice", {{"input", input}}).is_object()) keep_payments_of(pc, id);
    note(pc, "edits " + what + " of " + id);
  }
  void payment_on_its_own(ShopPcProcess& pc) {
    static constexpr double kAmounts[] = {5, 12.75, 40, 3.3};
    const bool out = one_in(3);
    const std::string party = out ? suppliers_[pick(suppliers_.size())] : customers_[pick(customers_.size())];
    double amount = kAmounts[pick(std::size(kAmounts))];
    std::string bill;
    if (!one_in(3)) {
      const Books b = books_of(pc);
      std::vector<std::string> owing;
      for (const std::string& id : bills_) {
        auto d = b.documents.find(id);
        if (d != b.documents.end() && d->second.live && d->second.party == party && d->second.due > 0)
          owing.push_back(id);
      }
      if (!owing.empty()) {
        bill = owing[pick(owing.size())];
        amount = std::min(amount, static_cast<double>(b.documents.at(bill).due) / 100);
      }
    }
    json saved = pay(pc, out ? "out" : "in", party, amount, bill);
    if (saved.is_object()) keep_payment(pc, saved["id"]);
    note(pc, std::string("pays ") + (out ? "out " : "in ") + std::to_string(amount) + " for " +
                 (bill.empty() ? "no bill" : bill));
  }
  void delete_a_payment(ShopPcProcess& pc) {
    const Books b = books_of(pc);
    std::vector<std::string> live;
    for (const std::string& id : payments_) {
      auto p = b.payments.find(id);
      if (p != b.payments.end() && p->second.live) live.push_back(id);
    }
    if (live.empty()) return;
    const std::string id = live[pick(live.size())];
    pc.cli->ok("delete_payment", {{"id", id}});
    note(pc, "deletes payment " + id);
  }
  void adjust(ShopPcProcess& pc) {
    const int qty = 1 + static_cast<int>(pick(4));
    if (one_in(2)) {
      const ShopItem& item = pick(3) == 0 ? rice_ : pick(2) == 0 ? oil_ : shirt_;
      const int change = one_in(2) ? -qty : qty;
      pc.cli->ok("adjust_stock", {{"itemId", item.id}, {"changeQty", change}, {"note", "counted"}});
      note(pc, "adjusts " + item.name + " by " + std::to_string(change));
      return;
    }
    const std::string variant = shirt_.variants[pick(shirt_.variants.size())];
    // Never below nothing: a sale may have taken the variant below it.
    const double stock = books_of(pc).variants.at(variant).stock;
    const int change = stock >= qty && one_in(2) ? -qty
                       : stock + qty < 0         ? static_cast<int>(std::ceil(-stock)) + qty
                                                 : qty;
    pc.cli->ok("adjust_variant_stock", {{"variantId", variant}, {"changeQty", change}, {"note", "counted"}});
    note(pc, "adjusts variant " + variant + " by " + std::to_string(change));
  }
  void convert(ShopPcProcess& pc, const std::string& estimate) {
    json sale = pc.cli->ok("convert_estimate_to_sale", {{"estimateId", estimate}});
    if (!sale.is_object()) return;
    bills_.push_back(sale["id"]);
    note(pc, "converts estimate " + estimate + " to sale " + sale["id"].get<std::string>());
  }

  // A sale revoked here while another PC, before they sync, edits it,
  // deletes it or takes a payment towards it.
  void revoke_against(ShopPcProcess& pc, ShopPcProcess& two) {
    std::vector<std::string> sales;
    const Books b = books_of(pc);
    for (const std::string& id : bills_) {
      if (b.documents.count(id) && b.documents.at(id).doc_type == "sale") sales.push_back(id);
    }
    const std::string id = live_one(sales, pc, &two);
    if (id.empty()) return;
    revoke(pc, id);
    note(pc, "revokes " + id);
    const size_t against = pick(3);
    if (against == 0) {
      edit(two, id);
    } else if (against == 1) {
      two.cli->ok("delete_invoice", {{"id", id}});
      note(two, "deletes " + id);
    } else {
      const BookDocument d = books_of(two).documents.at(id);
      if (d.due <= 0 || d.party.empty()) return;
      json saved = pay(two, "in", d.party, static_cast<double>(std::min<int64_t>(d.due, 500)) / 100, id);
      if (saved.is_object()) keep_payment(two, saved["id"]);
      note(two, "pays towards " + id);
    }
  }

  void act(ShopPcProcess& pc) {
    enum Act {
      Sale,
      Purchase,
      Edit,
      EditOnTwo,
      RevokeAgainst,
      DeleteAgainstEdit,
      Payment,
      DeletePayment,
      Adjust,
      Estimate,
      Convert
    };
    static constexpr std::pair<Act, int> kWeights[] = {
        {Sale, 4},    {Purchase, 2},      {Edit, 2},   {EditOnTwo, 3}, {RevokeAgainst, 2}, {DeleteAgainstEdit, 1},
        {Payment, 3}, {DeletePayment, 1}, {Adjust, 2}, {Estimate, 1},  {Convert, 2}};
    int sum = 0;
    for (const auto& [what, weight] : kWeights) sum += weight;
    int roll = static_cast<int>(pick(static_cast<size_t>(sum)));
    Act a = Sale;
    for (const auto& [what, weight] : kWeights) {
      if (roll < weight) {
        a = what;
        break;
      }
      roll -= weight;
    }
    ShopPcProcess& two = other_than(pc);
    switch (a) {
      case Sale:
        return new_bill(pc, "sale");
      case Purchase:
        return new_bill(pc, "purchase");
      case Estimate:
        return new_bill(pc, "estimate");
      case Edit:
        if (const std::string id = live_one(bills_, pc); !id.empty()) edit(pc, id);
        return;
      case EditOnTwo:  // before either syncs
        if (const std::string id = live_one(bills_, pc, &two); !id.empty()) {
          edit(pc, id);
          edit(two, id);
        }
        return;
      case RevokeAgainst:
        return revoke_against(pc, two);
      case DeleteAgainstEdit: {
        std::vector<std::string> documents = bills_;
        documents.insert(documents.end(), estimates_.begin(), estimates_.end());
        const std::string id = live_one(documents, pc);
        if (id.empty()) return;
        pc.cli->ok("delete_invoice", {{"id", id}});
        note(pc, "deletes " + id);
        if (live_on(two, id) && one_in(2) && std::find(bills_.begin(), bills_.end(), id) != bills_.end()) edit(two, id);
        return;
      }
      case Payment:
        return payment_on_its_own(pc);
      case DeletePayment:
        return delete_a_payment(pc);
      case Adjust:
        return adjust(pc);
      case Convert: {
        const std::string id = live_one(estimates_, pc);
        if (id.empty()) return;
        const bool twice = live_on(two, id) && !one_in(3);
        convert(pc, id);
        if (twice) convert(two, id);  // before either syncs
        return;
      }
    }
  }

  std::mt19937 rng_;
  int step_ = 0;
  std::string log_;
  std::vector<std::string> customers_, suppliers_, bills_, estimates_, payments_;
  std::map<std::string, std::string> made_on_;  // payment -> the PC that made it
  ShopItem rice_, oil_, shirt_;
};

constexpr int kSteps = 40;

TEST_P(ShopOracle, FiguresOnEveryPcAreWhatTheWinningDocumentsGive) {
  rng_.seed(GetParam());
  // Minutes apart, within the ten minutes a received stamp may lead.
  const int counter_ms = 2 * kMinuteMs, home_ms = -90 * 1000;
  open_shop(0, counter_ms, home_ms);
  ASSERT_FALSE(HasFailure());
  ShopPcProcess& s = server();
  for (const auto& [type, name, opening] : {std::tuple{"customer", "Ravi", 150.5}, std::tuple{"customer", "Meena", 0.0},
                                            std::tuple{"customer", "Kiran", -20.0}}) {
    customers_.push_back(save_party(s, type, name, opening)["id"]);
  }
  suppliers_.push_back(save_party(s, "supplier", "Agro Traders", -300)["id"]);
  suppliers_.push_back(save_party(s, "supplier", "Mill Stores", 0)["id"]);
  rice_ = save_item(s, "Rice", 40);
  oil_ = save_item(s, "Oil", 0);
  shirt_ = save_item(s, "Shirt", 6);  // its own stock goes out with its first variant
  for (const char* size : {"M", "L"}) {
    const std::string v = save_variant(s, shirt_, size);
    s.cli->ok("adjust_variant_stock", {{"variantId", v}, {"changeQty", 8}, {"note", "Opening"}});
  }
  ASSERT_TRUE(settle());
  ASSERT_FALSE(HasFailure());

  for (step_ = 0; step_ < kSteps && !HasFailure(); ++step_) {
    if (step_ == 6) counter().offline = true;
    if (step_ == 12) counter().offline = false;
    if (step_ == 14) restart(counter(), counter_ms - 6 * kMinuteMs);  // its clock steps back six minutes
    if (step_ == 16) home().offline = true;
    if (step_ == 22) home().offline = false;
    // A day ahead, its rows waiting on the others (less a quarter of an hour,
    // so that no revoke of the run is past its day of restoring there).
    if (step_ == 26) restart(home(), kDayMs - 15 * kMinuteMs + home_ms);
    if (step_ == 32) restart(home(), home_ms);  // set right
    for (size_t n = 1 + pick(2); n > 0; --n) act(pcs_[pick(pcs_.size())]);
    std::vector<ShopPcProcess*> order;
    for (ShopPcProcess& pc : pcs_) order.push_back(&pc);
    std::shuffle(order.begin(), order.end(), rng_);
    for (ShopPcProcess* pc : order) {
      if (!pc->offline && one_in(2)) {
        sync_pc(*pc);
        note(*pc, "syncs");
      }
    }
    // Every PC's books hold after every step, synced or not.
    for (ShopPcProcess& pc : pcs_) {
      std::string ledger;
      for (const std::string& m : ledger_mismatches(file_of(pc))) ledger += m + "\n";
      EXPECT_EQ(ledger, "") << "after step " << step_ << " on the " << pc.name << " PC";
    }
  }
  // A day later, every PC's clock has caught up with the home PC's rows.
  for (ShopPcProcess& pc : pcs_) restart(pc, kDayMs + pc.offset_ms);
  ASSERT_TRUE(settle()) << log_;
  expect_shop_agrees();
  for (ShopPcProcess& pc : pcs_) EXPECT_EQ(moved(sync_pc(pc)), 0) << pc.name;
  EXPECT_FALSE(bills_.empty());
  if (HasFailure()) std::fprintf(stderr, "seed %u:\n%s", GetParam(), log_.c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, ShopOracle, ::testing::Values(11u, 2027u, 90210u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           return "Seed" + std::to_string(info.param);
                         });

// Faults the run found, each on its own.
class ShopOracleFaults : public ShopOracleBase {
 protected:
  // An estimate of a 2,800 sofa for Ravi with 800 taken in advance, on every PC.
  void sofa_estimate_everywhere() {
    ravi_ = save_party(server(), "customer", "Ravi", 0)["id"];
    const json sofa = json::array({{{"item_name", "Sofa"}, {"quantity", 1}, {"price", 2800}}});
    estimate_ = server().cli->ok("save_invoice", {{"input", bill_input("estimate", ravi_, sofa, 800)}})["id"];
    ASSERT_TRUE(settle());
  }
  std::string converted_on(ShopPcProcess& pc) {
    return pc.cli->ok("convert_estimate_to_sale", {{"estimateId", estimate_}}).value("id", "");
  }
  // The counter converts the estimate and the server PC passes the sale on;
  // the home PC, which has not pulled it, converts it too. Answers both sales.
  std::pair<std::string, std::string> converted_on_counter_then_home() {
    const std::string first = converted_on(counter());
    sync_pc(counter());
    sync_pc(server());
    return {first, converted_on(home())};
  }
  // Ravi's balance and whether `sale` stands, PC by PC.
  std::string sale_and_balance(const std::string& sale) const {
    std::string out;
    for (const ShopPcProcess& pc : pcs_) {
      const Books b = books_of(pc);
      auto d = b.documents.find(sale);
      out += std::string(pc.name) + ": sale " +
             (d == b.documents.end() ? "absent"
              : d->second.live       ? "live"
                                     : "revoked") +
             ", Ravi owes " + rupees_text(b.parties.at(ravi_).balance) + "\n";
    }
    return out;
  }
  // The shop with Ravi, and a sale to him of 2 rice at 40 made on the home
  // PC with `cash` taken, on every PC.
  std::string rice_sale_from_home(double cash) {
    open_shop(0, 0, 0);
    ravi_ = save_party(server(), "customer", "Ravi", 0)["id"];
    EXPECT_TRUE(settle());
    const json rice = json::array({{{"item_name", "Rice"}, {"quantity", 2}, {"price", 40}}});
    const std::string sale = home().cli->ok("save_invoice", {{"input", bill_input("sale", ravi_, rice, cash)}})["id"];
    EXPECT_TRUE(settle());
    return sale;
  }
  std::string ravi_, estimate_;
};

// The server PC, whose hybrid clock runs two minutes ahead of its wall
// clock once it has taken a row from the counter (its clock two minutes
// ahead), takes a payment, the counter syncs it, and the server deletes it.
// The delete trigger stamps the deletion by the wall clock (the payment's
// updated_at is NULL where it was made, so the floor of its stamp plus a
// millisecond does not hold): the deletion is older than the payment and
// the counter keeps it, with Ravi owing -100 there and 0 elsewhere.
TEST_F(ShopOracleFaults, APaymentDeletedOnThePcThatMadeItIsGoneEverywhere) {
  open_shop(0, 2 * kMinuteMs, 0);
  ravi_ = save_party(counter(), "customer", "Ravi", 0)["id"];
  sync_pc(counter());
  const std::string payment = pay(server(), "in", ravi_, 100)["id"];
  sync_pc(counter());
  server().cli->ok("delete_payment", {{"id", payment}});
  ASSERT_TRUE(settle());
  for (const ShopPcProcess& pc : pcs_) {
    const Books b = books_of(pc);
    EXPECT_EQ(b.payments.count(payment), 0u) << pc.name;
    EXPECT_EQ(b.parties.at(ravi_).balance, 0) << pc.name;
  }
  expect_shop_agrees();
}

// One estimate converted on the server PC and on the counter before either
// synced. The counter pulls before it pushes: its apply revokes its own sale
// as the second of the estimate, and that revoke never travels, so the
// second sale is on the counter only (the other PCs never hold it).
TEST_F(ShopOracleFaults, ASecondSaleOfAnEstimateRevokedOnTheCounterIsRevokedEverywhere) {
  open_shop(0, 0, 0);
  sofa_estimate_everywhere();
  converted_on(server());
  const std::string second = converted_on(counter());
  sync_pc(counter());
  ASSERT_TRUE(settle());
  EXPECT_EQ(sale_and_balance(second),
            "server: sale revoked, Ravi owes 2000.00\n"
            "counter: sale revoked, Ravi owes 2000.00\n"
            "home: sale revoked, Ravi owes 2000.00\n");
  expect_shop_agrees();
}

// The counter converts an estimate and the server PC passes the sale on;
// the home PC, which has not pulled it, converts the same estimate and
// syncs: its apply revokes its own sale as the second. The server PC then
// edits the first sale as save_invoice takes it, without source_doc_id,
// which unlinks it from the estimate; when the home PC's sale reaches the
// server PC it is the estimate's only sale there and stands. The home PC
// keeps it revoked: 2,800 more owed on the server PC and the counter than
// at home.
TEST_F(ShopOracleFaults, AnEditOfAConvertedSaleLeavesTheSecondSaleTheSameEverywhere) {
  open_shop(0, 0, 0);
  sofa_estimate_everywhere();
  const auto [first, second] = converted_on_counter_then_home();
  sync_pc(home());
  json edit = edit_input(server().cli->ok("get_invoice", {{"id", first}}));
  edit.erase("source_doc_id");
  edit["notes"] = "delivered";
  server().cli->ok("save_invoice", {{"input", edit}});
  ASSERT_TRUE(settle());
  const Books server_books = books_of(server());
  const std::string on_server =
      server_books.documents.count(second) && server_books.documents.at(second).live ? "live" : "revoked";
  for (const ShopPcProcess& pc : pcs_) {
    const Books b = books_of(pc);
    EXPECT_EQ(b.documents.count(second) && b.documents.at(second).live ? "live" : "revoked", on_server) << pc.name;
    EXPECT_EQ(b.parties.at(ravi_).balance, server_books.parties.at(ravi_).balance) << pc.name;
  }
  expect_shop_agrees();
}

// The counter converts an estimate and the server PC passes the sale on;
// the home PC converts it too before it pulls, and the counter revokes its
// sale, the one that stands. The home PC pulls the first sale still live and
// revokes its own as the second; the server PC meets the home PC's sale
// once the first is revoked there, and kept it as the estimate's only live
// sale, with the same stamp as the home PC's revoke: live on the server PC
// and the counter, revoked at home, for good.
TEST_F(ShopOracleFaults, ASecondSaleMetAfterTheFirstWasRevokedIsRevokedEverywhere) {
  open_shop(0, 0, 0);
  sofa_estimate_everywhere();
  const auto [first, second] = converted_on_counter_then_home();
  revoke(counter(), first);
  sync_pc(home());
  ASSERT_TRUE(settle());
  for (const std::string& sale : {first, second}) {
    for (const ShopPcProcess& pc : pcs_) {
      const Books b = books_of(pc);
      auto d = b.documents.find(sale);
      EXPECT_TRUE(d != b.documents.end() && !d->second.live) << pc.name << " " << (sale == first ? "first" : "second");
    }
  }
  expect_shop_agrees();
}

// A sale revoked on the server PC and deleted on the counter before they
// synced. The server PC takes the deletion of a bill it holds revoked as a
// purge's and drops it without a deletion mark, so neither its revoke nor
// the deletion reaches the portal: the home PC keeps the sale live, and
// Ravi owes 1,000 there and nothing on the other two.
TEST_F(ShopOracleFaults, ASaleRevokedOnTheServerAndDeletedOnTheCounterLeavesEveryPc) {
  open_shop(0, 0, 0);
  ravi_ = save_party(server(), "customer", "Ravi", 0)["id"];
  const json rice = json::array({{{"item_name", "Rice"}, {"quantity", 1}, {"price", 1000}}});
  const std::string sale = server().cli->ok("save_invoice", {{"input", bill_input("sale", ravi_, rice, 0)}})["id"];
  ASSERT_TRUE(settle());
  revoke(server(), sale);
  counter().cli->ok("delete_invoice", {{"id", sale}});
  ASSERT_TRUE(settle());
  EXPECT_EQ(sale_and_balance(sale),
            "server: sale absent, Ravi owes 0.00\n"
            "counter: sale absent, Ravi owes 0.00\n"
            "home: sale absent, Ravi owes 0.00\n");
  expect_shop_agrees();
}

// A sale of 1,000 with 300 paid towards it by a payment on its own; the
// home PC takes the payment's allocation off it, and the change makes no
// new version of the payment, so it stays on the home PC:
// - revoked there, then edited on the server PC before they synced: the
//   later edit brings the sale back everywhere, paid 300 on the server PC
//   and the counter and nothing at home;
// - deleted there, the same;
// - its price lowered to 200 there, which lets go of 100 of the payment:
//   allocated 200 at home, 300 elsewhere.
TEST_F(ShopOracleFaults, AllocationsABillStepTakesOffAreTheSameOnEveryPc) {
  open_shop(0, 0, 0);
  ravi_ = save_party(server(), "customer", "Ravi", 0)["id"];
  struct Case {
    const char* what;
    std::function<void(const std::string& sale)> at_home;
    bool edited_after;
  };
  const std::vector<Case> cases = {
      {"revoked", [&](const std::string& sale) { revoke(home(), sale); }, true},
      {"deleted",
       [&](const std::string& sale) {
         home().cli->ok("delete_invoice", {{"id", sale}});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json rice = json::array({{{"item_name", "Rice"}, {"quantity", 1}, {"price", 1000}}});
    const std::string sale = server().cli->ok("save_invoice", {{"input", bill_input("sale", ravi_, rice, 0)}})["id"];
    const std::string payment = pay(server(), "in", ravi_, 300, sale)["id"];
    ASSERT_TRUE(settle());
    c.at_home(sale);
    if (c.edited_after) {
      json edit = edit_input(server().cli->ok("get_invoice", {{"id", sale}}));
      edit["notes"] = "delivered";
      server().cli->ok("save_invoice", {{"input", edit}});
    }
    sync_pc(home());
    ASSERT_TRUE(settle());
    std::string allocated;
    for (const ShopPcProcess& pc : pcs_) {
      const Books books = books_of(pc);
      const BookPayment& p = books.payments.at(payment);
      allocated +=
          std::string(pc.name) + ": " + (p.allocations.empty() ? "none" : rupees_text(p.allocations[0].amount)) + "\n";
    }
    const std::string first = allocated.substr(allocated.find(' ') + 1, allocated.find('\n') - allocated.find(' '));
    EXPECT_EQ(allocated, "server: " + first + "counter: " + first + "home: " + first);
  }
  expect_shop_agrees();
}

// Two sales of 100 to Ravi, each edited on the server PC and on the counter
// before they synced, each edit taking cash with it (60 and 70): after the
// syncs each sale is paid 100 by 130 taken with it, and Ravi is owed 60.
// Then a step on the server PC on each: a payment of one deleted, the other
// sale's total raised to 120. The steps move the figures as if the payments
// were within the sale's total: the first sale is paid 30, not 60, and
// Ravi's balance misses the 20 the second sale went up by.
TEST_F(ShopOracleFaults, ASalePaidBeyondItsTotalOnTwoPcsKeepsItsFiguresThroughLaterSteps) {
  open_shop(0, 0, 0);
  ravi_ = save_party(server(), "customer", "Ravi", 0)["id"];
  const json rice = json::array({{{"item_name", "Rice"}, {"quantity", 1}, {"price", 100}}});
  std::vector<std::string> sales;
  for (int k = 0; k < 2; ++k)
    sales.push_back(server().cli->ok("save_invoice", {{"input", bill_input("sale", ravi_, rice, 0)}})["id"]);
  ASSERT_TRUE(settle());
  for (const std::string& sale : sales) {
    for (auto [pc, cash] : {std::pair{&server(), 60}, std::pair{&counter(), 70}}) {
      json edit = edit_input(pc->cli->ok("get_invoice", {{"id", sale}}));
      edit["paid_amount"] = cash;
      pc->cli->ok("save_invoice", {{"input", edit}});
    }
  }
  ASSERT_TRUE(settle());
  expect_shop_agrees();
  // The counter's payment of the first sale goes; the second sale's rice costs 120.
  const Books before = books_of(server());
  for (const auto& [id, p] : before.payments) {
    if (p.amount == 7000 && !p.allocations.empty() && p.allocations[0].invoice == sales[0]) {
      server().cli->ok("delete_payment", {{"id", id}});
    }
  }
  json edit = edit_input(server().cli->ok("get_invoice", {{"id", sales[1]}}));
  edit["lines"][0]["price"] = 120;
  server().cli->ok("save_invoice", {{"input", edit}});
  const Books after = books_of(server());
  EXPECT_EQ(after.documents.at(sales[0]).paid, 6000);
  EXPECT_EQ(after.documents.at(sales[1]).paid, 12000);
  // 100 + 120 billed, 60 + 60 + 70 received.
  EXPECT_EQ(after.parties.at(ravi_).balance, 3000);
  ASSERT_TRUE(settle());
  expect_shop_agrees();
}

// A sale of 80 with 40 taken in cash, on every PC. The counter revokes it;
// the server PC takes a payment of 5 towards it, passes it to the home PC
// and deletes the sale; the home PC, which has seen neither removal, edits
// the sale, and its later edit stands. The server PC sent the payment as it
// stood once its deletion had taken the allocation off, so the counter,
// where the sale was revoked, never held the 5 towards it: allocated on two
// PCs, free on the counter. And the revoke's deletion of the cash taken with
// the sale went on to every PC, the home PC too, whose edit still held it:
// the sale paid 5 everywhere.
TEST_F(ShopOracleFaults, ASaleRevokedAndDeletedThenEditedLaterElsewhereKeepsItsPaymentsEverywhere) {
  const std::string sale = rice_sale_from_home(40);
  ASSERT_FALSE(HasFailure());
  revoke(counter(), sale);
  const std::string payment = pay(server(), "in", ravi_, 5, sale)["id"];
  sync_pc(server());
  sync_pc(home());
  server().cli->ok("delete_invoice", {{"id", sale}});
  json edit = edit_input(home().cli->ok("get_invoice", {{"id", sale}}));
  edit["lines"][0]["quantity"] = 3;
  home().cli->ok("save_invoice", {{"input", edit}});
  sync_pc(counter());
  ASSERT_TRUE(settle());
  for (const ShopPcProcess& pc : pcs_) {
    const Books b = books_of(pc);
    EXPECT_EQ(b.documents.at(sale).paid, 4500) << pc.name;
    EXPECT_EQ(b.payments.at(payment).allocations.size(), 1u) << pc.name;
    // 120 billed, 45 received.
    EXPECT_EQ(b.parties.at(ravi_).balance, 7500) << pc.name;
  }
  expect_shop_agrees();
}

// The home PC, its clock a day ahead, edits a sale and is started again with
// its clock set right before it syncs; it syncs, then edits the sale again.
// The new process's clock knew only the stamps of the last sync, so the
// second edit was stamped below the first: the other PCs, which held the
// first (waiting until their clocks caught up), kept it over the second for
// good.
TEST_F(ShopOracleFaults, AnEditAfterTheClockIsSetRightComesAfterTheEditBeforeIt) {
  const std::string sale = rice_sale_from_home(0);
  ASSERT_FALSE(HasFailure());
  auto edit_notes = [&](const char* notes) {
    json edit = edit_input(home().cli->ok("get_invoice", {{"id", sale}}));
    edit["notes"] = notes;
    home().cli->ok("save_invoice", {{"input", edit}});
  };
  restart(home(), kDayMs - 15 * kMinuteMs);
  edit_notes("first");
  restart(home(), 0);
  sync_pc(home());
  sync_pc(server());
  edit_notes("second");
  sync_pc(home());
  sync_pc(server());
  // A day later, every clock has caught up with the first edit's stamp.
  for (ShopPcProcess& pc : pcs_) restart(pc, kDayMs);
  ASSERT_TRUE(settle());
  for (ShopPcProcess& pc : pcs_) {
    EXPECT_EQ(pc.cli->ok("get_invoice", {{"id", sale}}).value("notes", ""), "second") << pc.name;
  }
  expect_shop_agrees();
}

}  // namespace
}  // namespace ledgora::testing
