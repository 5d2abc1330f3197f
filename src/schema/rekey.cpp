// Re-keying of seeded rows: readable keys ("unit-pcs") became name-based ids
// of the key alone, and then of the shop's scope and the key, so that a
// seeded row has one id on every PC of a shop. Rows that refer to a seeded
// row are pointed at the new key before the row itself moves.
//
// Both steps run with foreign keys off (the caller switches them outside the
// step's transaction, where the switch takes effect).
#include <array>

#include "base/text.h"
#include "base/uuid.h"
#include "schema/migration.h"

namespace ledgora::schema {
namespace {

constexpr std::array<const char*, 8> kUnitKeys{"unit-pcs", "unit-kg",    "unit-g",   "unit-ltr",
                                               "unit-box", "unit-dozen", "unit-mtr", "unit-hr"};
constexpr const char* kGodownKey = "godown-main";
constexpr std::array<const char*, 5> kPaymentModeKeys{"pm-cash", "pm-upi", "pm-card", "pm-bank", "pm-cheque"};
// The categories of the restaurant menu sample data.
constexpr std::array<const char*, 5> kCategoryKeys{"cat-starters", "cat-mains", "cat-breads", "cat-drinks",
                                                   "cat-desserts"};

Result<void> repoint(db::Connection& conn, const char* sql, const db::Params& params) {
  LG_TRY(db::execute(conn, sql, params));
  return {};
}

}  // namespace

Result<void> rekey_seed_row(db::Connection& conn, std::string_view table, const std::string& old_key,
                            const std::string& new_key) {
  if (!is_plain_identifier(table)) {
    return AppError::database("refusing schema name '" + std::string(table) + "'");
  }
  if (old_key == new_key) return {};
  const std::string t(table);
  auto count = [&](const std::string& key) {
    return db::query_one_row(conn, "SELECT COUNT(*) FROM " + t + " WHERE id = ?1", {key}, db::i64_0);
  };
  if (LG_TRY(count(old_key)) == 0) return {};
  if (LG_TRY(count(new_key)) == 0) {
    LG_TRY(db::execute(conn, "UPDATE " + t + " SET id = ?1 WHERE id = ?2", {new_key, old_key}));
  } else {
    LG_TRY(db::execute(conn, "DELETE FROM " + t + " WHERE id = ?1", {old_key}));
  }
  // The old key's journal entry goes with it (a seeded table's change-set
  // key is its name).
  if (LG_TRY(db::query_one_row(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sync_journal'", {}, db::i64_0))) {
    LG_TRY(db::execute(conn, "DELETE FROM sync_journal WHERE tbl = ?1 AND row_key = ?2", {t, old_key}));
  }
  // A moved seed is no deletion: nothing travels for the old key.
  if (LG_TRY(db::query_one_row(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sync_deleted_rows'", {},
                               db::i64_0))) {
    LG_TRY(db::execute(conn, "DELETE FROM sync_deleted_rows WHERE tbl = ?1 AND row_key = ?2", {t, old_key}));
  }
  return {};
}

Result<void> rekey_seeds_to_legacy(Migration& m) {
  db::Connection& conn = m.conn();
  for (const char* key : kUnitKeys) {
    std::string id = legacy_seed_id(key);
    LG_TRY(repoint(conn, "UPDATE items SET unit_id = ?1 WHERE unit_id = ?2", {id, key}));
    LG_TRY(rekey_seed_row(conn, "item_units", key, id));
  }
  {
    std::string id = legacy_seed_id(kGodownKey);
    LG_TRY(repoint(conn, "UPDATE stock_movements SET godown_id = ?1 WHERE godown_id = ?2", {id, kGodownKey}));
    LG_TRY(rekey_seed_row(conn, "godowns", kGodownKey, id));
  }
  // Payments name their mode by code, so nothing refers to these ids.
  for (const char* key : kPaymentModeKeys)
    LG_TRY(rekey_seed_row(conn, "payment_modes", key, legacy_seed_id(key)));
  for (const char* key : kCategoryKeys) {
    std::string id = legacy_seed_id(key);
    LG_TRY(repoint(conn, "UPDATE items SET category_id = ?1 WHERE category_id = ?2", {id, key}));
    LG_TRY(rekey_seed_row(conn, "item_categories", key, id));
  }
  return {};
}

Result<void> rekey_seeds_to_scoped(Migration& m) {
  db::Connection& conn = m.conn();
  // The shop's cloud organisation when it has one, otherwise this company.
  auto org = db::query_one_row(conn, "SELECT value FROM settings WHERE key = 'sync.organization_id' LIMIT 1",
                               {}, db::text0);
  const std::string scope = trim_unicode(org.ok() ? *org : m.company_id());
  if (scope.empty()) return {};

  auto move = [&](const char* table, const char* key, const char* repoint_sql) -> Result<void> {
    std::string legacy = legacy_seed_id(key);
    std::string scoped = stable_seed_id(scope, key);
    if (repoint_sql) LG_TRY(repoint(conn, repoint_sql, {scoped, legacy, key}));
    LG_TRY(rekey_seed_row(conn, table, legacy, scoped));
    LG_TRY(rekey_seed_row(conn, table, key, scoped));
    return {};
  };
  for (const char* key : kUnitKeys) {
    LG_TRY(move("item_units", key, "UPDATE items SET unit_id = ?1 WHERE unit_id = ?2 OR unit_id = ?3"));
  }
  LG_TRY(move("godowns", kGodownKey,
              "UPDATE stock_movements SET godown_id = ?1 WHERE godown_id = ?2 OR godown_id = ?3"));
  for (const char* key : kPaymentModeKeys) LG_TRY(move("payment_modes", key, nullptr));
  for (const char* key : kCategoryKeys) {
    LG_TRY(move("item_categories", key,
                "UPDATE items SET category_id = ?1 WHERE category_id = ?2 OR category_id = ?3"));
  }
  return {};
}

}  // namespace ledgora::schema
