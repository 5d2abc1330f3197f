// Company settings (the key/value table), units, item categories and
// invoice templates.
#include "commands/settings/settings_commands.h"

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "records/catalogue_records.h"
#include "records/queries_settings.h"
#include "records/settings_records.h"

namespace ledgora::commands {
namespace {

template <class R>
Result<R> record_from_row(const db::Row& row) {
  return read_record<R>(row);
}

}  // namespace

Result<std::optional<std::string>> get_setting(DbState& state, std::string key) {
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::query_optional_row(conn, sql::query_setting_value, {key}, db::text0);
  });
}

// The key and the value are stored as given; only a blank key is refused.
Result<void> set_setting(DbState& state, std::string key, std::string value) {
  if (trim_unicode(key).empty()) return AppError::invalid("setting key is required");
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(db::execute(conn, sql::query_upsert_setting, {key, value}));
    return {};
  });
}

Result<std::vector<ItemUnit>> get_units(DbState& state) {
  return with_company_conn(state, [](db::Connection& conn) {
    return db::query_all_rows(conn, sql::query_list_units, {}, record_from_row<ItemUnit>);
  });
}

Result<std::vector<ItemCategory>> list_categories(DbState& state) {
  return with_company_conn(state, [](db::Connection& conn) {
    return db::query_all_rows(conn, sql::query_list_categories, {}, record_from_row<ItemCategory>);
  });
}

// A rename does not mark the row for sync; a new row is sent because its
// sync_id is NULL.
Result<ItemCategory> save_category(DbState& state, ItemCategory category) {
  const std::string name = trim_unicode(category.name);
  if (name.empty()) return AppError::invalid("category name is required");
  return with_company_conn(state, [&](db::Connection& conn) -> Result<ItemCategory> {
    if (!category.id.empty()) {
      LG_TRY(db::execute(conn, sql::query_rename_category, {category.id, name}));
      return ItemCategory{category.id, name};
    }
    ItemCategory saved{new_uuid_v4(), name};
    LG_TRY(db::execute(conn, sql::query_insert_category, {saved.id, saved.name}));
    return saved;
  });
}

Result<std::vector<InvoiceTemplate>> list_invoice_templates(DbState& state) {
  return with_company_conn(state, [](db::Connection& conn) {
    return db::query_all_rows(conn, sql::query_list_invoice_templates, {}, record_from_row<InvoiceTemplate>);
  });
}

// Clearing the default flag, the write and the read-back are one unit: an
// id that names no template changes nothing.
Result<InvoiceTemplate> save_invoice_template(DbState& state, InvoiceTemplate tpl) {
  const std::string name = trim_unicode(tpl.name);
  if (name.empty()) return AppError::invalid("template name is required");
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&]() -> Result<InvoiceTemplate> {
      if (tpl.is_default) LG_TRY(db::execute(conn, sql::query_clear_default_invoice_template));
      std::string id = tpl.id;
      if (id.empty()) {
        id = new_uuid_v4();
        LG_TRY(db::execute(conn, sql::query_insert_invoice_template,
                           {id, name, tpl.format, tpl.config_json, tpl.is_default, now}));
      } else {
        LG_TRY(db::execute(conn, sql::query_update_invoice_template,
                           {id, name, tpl.format, tpl.config_json, tpl.is_default}));
      }
      return db::query_one_row(conn, sql::query_invoice_template_row, {id}, record_from_row<InvoiceTemplate>);
    });
  });
}

}  // namespace ledgora::commands
