// BOM explosion and costing: the roll-up through sub-assemblies, shared
// sub-assemblies added up bit for bit as a recursive walk adds them, cycles
// refused (and the rates of a refused save kept), and the expansion budget
// that stops a lattice of shared sub-assemblies.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "commands/manufacturing/manufacturing_shared.h"
#include "support/manufacturing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

class BomCostingTest : public testing::ManufacturingFixture {
 protected:
  json costing(const std::string& item) { return ok("get_bom_costing", json{{"finishedItemId", item}}.dump()); }
  json save_rates(const std::string& item, double labour, double overhead) {
    return ok("save_bom_costing",
              json{{"finishedItemId", item}, {"labourPerUnit", labour}, {"overheadPerUnit", overhead}}.dump());
  }
  // A line as sync would bring it: no checks.
  void raw_line(const std::string& fg, const std::string& comp, double qty, double scrap = 0, int64_t sort = 0) {
    auto r = db::execute(conn(),
                         "INSERT INTO bom_lines (id, finished_item_id, component_item_id, qty, scrap_pct, sort_order, "
                         "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 's', 's')",
                         {new_uuid_v4(), fg, comp, qty, scrap, sort});
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
  std::vector<commands::mfg::BomRequirement> requirements(const std::string& item) {
    auto r = commands::mfg::bom_requirements(conn(), item);
    EXPECT_TRUE(r.ok()) << r.error().display();
    return r.ok() ? r.value() : std::vector<commands::mfg::BomRequirement>{};
  }
};

TEST_F(BomCostingTest, RollsUpMaterialAndNestedRates) {
  const std::string fg = add_kind_item("Table", "fg");
  const std::string x = add_kind_item("Plank", "raw", 0, 50);
  add_bom_line(fg, x, 2, 10);
  json c = save_rates(fg, 5, 3);
  const double e = ((10.0 / 100) + 1) * 2 * 1;
  EXPECT_EQ(c["material_per_unit"].get<double>(), e * 50);
  EXPECT_EQ(c["standard_per_unit"].get<double>(), ((5 + e * 50) + 3) + 0.0 + 0.0);
  EXPECT_GT(c["material_per_unit"].get<double>(), 110);

  // A semi-finished component with lines of its own is exploded; its price
  // plays no part, its rates add to the nested ones.
  const std::string top = add_kind_item("Desk", "fg");
  const std::string semi = add_kind_item("Frame", "semi", 0, 999);
  add_bom_line(semi, x, 2, 10);
  add_bom_line(top, semi, 3);
  save_rates(semi, 4, 1.5);
  c = costing(top);
  auto reqs = requirements(top);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].component_item_id, x);
  EXPECT_EQ(reqs[0].qty, ((10.0 / 100) + 1) * 2 * 3.0);
  EXPECT_EQ(c["nested_labour_per_unit"], 12);
  EXPECT_EQ(c["nested_overhead_per_unit"], 4.5);
  EXPECT_EQ(c["labour_per_unit"], 0);

  // A semi item without lines is a leaf at its price, its rates not counted.
  const std::string bare = add_kind_item("Knob", "semi", 0, 7);
  save_rates(bare, 100, 100);
  add_bom_line(top, bare, 1);
  c = costing(top);
  EXPECT_EQ(c["nested_labour_per_unit"], 12);
  EXPECT_EQ(c["material_per_unit"].get<double>(), reqs[0].qty * 50 + 7);

  // Negative stored rates (sync) count as 0; an unknown id answers zeros.
  ASSERT_TRUE(db::execute(conn(), "UPDATE bom_costing SET labour_per_unit = -4 WHERE finished_item_id = ?1", {semi}).ok());
  EXPECT_EQ(costing(top)["nested_labour_per_unit"], 0);
  EXPECT_EQ(costing("nothing"), (json{{"finished_item_id", "nothing"}, {"labour_per_unit", 0}, {"overhead_per_unit", 0},
                                      {"material_per_unit", 0}, {"nested_labour_per_unit", 0},
                                      {"nested_overhead_per_unit", 0}, {"standard_per_unit", 0}}));
}

TEST_F(BomCostingTest, SaveChecksAndClamps) {
  const std::string fg = add_kind_item("Table", "fg");
  EXPECT_EQ(err("save_bom_costing", json{{"finishedItemId", " "}, {"labourPerUnit", 1}, {"overheadPerUnit", 1}}.dump()),
            "invalid input: finished good is required");
  EXPECT_EQ(err("save_bom_costing",
                json{{"finishedItemId", " " + fg}, {"labourPerUnit", 1}, {"overheadPerUnit", 1}}.dump()),
            "not found: finished good not found");
  const json c = save_rates(fg, -20, 2.5);
  EXPECT_EQ(c["labour_per_unit"], 0);
  EXPECT_EQ(c["standard_per_unit"], 2.5);
  const std::string created = text("SELECT created_at FROM bom_costing WHERE finished_item_id = ?1", {fg});
  save_rates(fg, 1, 1);
  EXPECT_EQ(count("bom_costing"), 1);
  EXPECT_EQ(text("SELECT created_at FROM bom_costing WHERE finished_item_id = ?1", {fg}), created);
}

TEST_F(BomCostingTest, RepeatedComponentsMergeInFirstMetOrder) {
  const std::string fg = add_kind_item("Cabinet", "fg");
  const std::string x = add_kind_item("Sheet", "raw", 0, 10);
  const std::string y = add_kind_item("Hinge", "raw", 0, 3);
  const std::string s = add_kind_item("Door", "semi");
  add_bom_line(s, y, 2, 0, 0);
  add_bom_line(s, x, 2, 0, 1);
  add_bom_line(fg, x, 1, 0, 5);
  add_bom_line(fg, s, 1, 0, 6);
  const auto reqs = requirements(fg);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].component_item_id, x);
  EXPECT_EQ(reqs[0].qty, 3);
  EXPECT_EQ(reqs[0].sort_order, 5);
  EXPECT_EQ(reqs[1].component_item_id, y);
  EXPECT_EQ(reqs[1].qty, 2);
}

// The specified walk, recursive and unbounded, over an in-memory BOM: the
// figures the explicit stack must reproduce bit for bit.
struct RefLine {
  std::string component;
  double qty, scrap;
};
using RefBom = std::map<std::string, std::vector<RefLine>>;

void ref_explode(const RefBom& bom, const std::string& item, double m, std::vector<std::pair<std::string, double>>& out) {
  std::vector<std::pair<std::string, double>> list;
  auto add = [&list](const std::string& c, double q) {
    for (auto& entry : list) {
      if (entry.first == c) {
        entry.second += q;
        return;
      }
    }
    list.emplace_back(c, q);
  };
  for (const RefLine& l : bom.at(item)) {
    const double e = ((l.scrap / 100) + 1) * l.qty * m;
    if (bom.count(l.component)) {
      std::vector<std::pair<std::string, double>> sub;
      ref_explode(bom, l.component, e, sub);
      for (auto& entry : sub) add(entry.first, entry.second);
    } else {
      add(l.component, e);
    }
  }
  out = std::move(list);
}

TEST_F(BomCostingTest, SharedSubAssembliesAddUpBitForBit) {
  // Two semi parents share T; figures with scrap so that the order of the
  // additions shows in the last bits.
  const std::string fg = add_kind_item("Robot", "fg");
  const std::string s1 = add_kind_item("Arm", "semi"), s2 = add_kind_item("Leg", "semi");
  const std::string t = add_kind_item("Joint", "semi");
  const std::string x = add_kind_item("Bolt", "raw", 0, 0.1), y = add_kind_item("Nut", "raw", 0, 0.7);
  RefBom ref;
  auto put = [&](const std::string& fg_id, const std::string& comp, double qty, double scrap, int64_t sort) {
    add_bom_line(fg_id, comp, qty, scrap, sort);
    ref[fg_id].push_back({comp, qty, scrap});
  };
  put(fg, s1, 2, 3.3, 0);
  put(fg, x, 0.3, 7.1, 1);
  put(fg, s2, 1.1, 0, 2);
  put(s1, t, 1, 12.5, 0);
  put(s1, y, 0.7, 0, 1);
  put(s2, t, 3, 1.9, 0);
  put(s2, x, 0.9, 2.2, 1);
  put(t, x, 1.3, 4.4, 0);
  put(t, y, 0.2, 0, 1);
  std::vector<std::pair<std::string, double>> expected;
  ref_explode(ref, fg, 1.0, expected);
  const auto reqs = requirements(fg);
  ASSERT_EQ(reqs.size(), expected.size());
  for (size_t i = 0; i < reqs.size(); ++i) {
    EXPECT_EQ(reqs[i].component_item_id, expected[i].first);
    EXPECT_EQ(reqs[i].qty, expected[i].second) << i;  // exact
  }
  // T is met under both parents: Bolt through T twice, through Leg and at the top.
  EXPECT_EQ(reqs[0].component_item_id, x);
}

TEST_F(BomCostingTest, CyclesAreRefusedAndTheRefusedRatesRolledBack) {
  const std::string fg = add_kind_item("Lamp", "fg");
  const std::string s1 = add_kind_item("Shade", "semi"), s2 = add_kind_item("Stem", "semi");
  const std::string x = add_kind_item("Wire", "raw");
  add_bom_line(s1, s2, 1);
  add_bom_line(s2, x, 1);
  save_rates(s1, 2, 2);
  add_bom_line(s2, s1, 1);  // closes the loop over two lines
  add_bom_line(fg, s1, 1);
  const std::string circular = "invalid input: circular BOM detected — a component cannot include itself";
  for (const std::string& item : {s1, s2, fg}) {
    EXPECT_EQ(err("get_bom_costing", json{{"finishedItemId", item}}.dump()), circular);
  }
  EXPECT_EQ(err("save_bom_costing", json{{"finishedItemId", s1}, {"labourPerUnit", 9}, {"overheadPerUnit", 9}}.dump()),
            circular);
  EXPECT_EQ(f64("SELECT labour_per_unit FROM bom_costing WHERE finished_item_id = ?1", {s1}), 2);
  EXPECT_EQ(err("create_production_order",
                json{{"order", {{"finished_item_id", fg}, {"qty_planned", 1}, {"order_date", "2024-01-01"}}}}.dump()),
            circular);
  EXPECT_EQ(count("production_orders"), 0);

  // A chain back to an item that is no longer semi-finished is no cycle:
  // there it is a leaf at its price.
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET item_kind = 'fg', purchase_price = 4 WHERE id = ?1", {s1}).ok());
  const json c = costing(s2);
  EXPECT_EQ(c["material_per_unit"], 4);
}

// A lattice of `width` semi items per level, each using every item of the
// next level; the last level uses one raw item. width^depth leaf paths.
class ExplosionBudget : public BomCostingTest {
 protected:
  std::string lattice(int depth, int width) {
    std::vector<std::string> level;
    const std::string top = add_kind_item("Top", "fg");
    level.push_back(top);
    const std::string leaf = add_kind_item("Grain", "raw", 0, 1);
    for (int d = 0; d < depth; ++d) {
      std::vector<std::string> next;
      for (int w = 0; w < width; ++w) {
        next.push_back(d + 1 == depth ? leaf : add_kind_item("L" + std::to_string(d) + "_" + std::to_string(w), "semi"));
        if (d + 1 == depth) break;
      }
      for (const std::string& parent : level) {
        for (const std::string& child : next) raw_line(parent, child, 1);
      }
      level = next;
    }
    return top;
  }
};

TEST_F(ExplosionBudget, ALatticeBeyondTheBudgetIsRefusedOneInsideIsExact) {
  // 2^17 leaf paths: a walk of 262,142 lines, refused at 100,000.
  const std::string big = lattice(18, 2);
  const std::string refused =
      "invalid input: BOM is too large to explode (more than 100000 lines to expand)";
  EXPECT_EQ(err("get_bom_costing", json{{"finishedItemId", big}}.dump()), refused);
  EXPECT_EQ(err("create_production_order",
                json{{"order", {{"finished_item_id", big}, {"qty_planned", 1}, {"order_date", "2024-01-01"}}}}.dump()),
            refused);
  EXPECT_EQ(count("production_orders"), 0);
}

TEST_F(ExplosionBudget, InsideTheBudgetEveryPathCounts) {
  // 3 levels of 10 semi items and the leaf: 1,000 paths, 2,110 lines.
  const std::string top = lattice(4, 10);
  const auto reqs = requirements(top);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].qty, 1000);
  EXPECT_EQ(costing(top)["material_per_unit"], 1000);
}

TEST_F(ExplosionBudget, ADeepChainNeedsNoDeepRecursion) {
  // 5,000 sub-assemblies one inside the next (as sync can bring them): one
  // path, well inside the budget, far deeper than a call stack likes.
  constexpr int kDepth = 5000;
  std::string top;
  auto built = db::in_transaction(conn(), [&]() -> Result<void> {
    top = add_kind_item("Top", "fg");
    std::string parent = top;
    for (int i = 0; i < kDepth; ++i) {
      const std::string child = add_kind_item("C" + std::to_string(i), "semi");
      raw_line(parent, child, 1);
      parent = child;
    }
    raw_line(parent, add_kind_item("Core", "raw", 0, 3), 2);
    return {};
  });
  ASSERT_TRUE(built.ok());
  const auto reqs = requirements(top);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].qty, 2);
  EXPECT_EQ(costing(top)["standard_per_unit"], 6);
}

}  // namespace
}  // namespace ledgora
