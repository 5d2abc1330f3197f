// A company of the benchmarks: a data folder of its own (LEDGORA_DATA_DIR)
// holding one new company file, filled by the caller's statements and then
// open in `state`; the folder goes at the end.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/db_state.h"
#include "schema/company_db.h"

namespace bench_company {

struct OpenCompany {
  std::string id;
  std::string dir;
  ledgora::DbState state;

  OpenCompany(std::string company_id, const std::function<void(sqlite3*)>& fill) : id(std::move(company_id)) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ledgora-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    setenv("LEDGORA_DATA_DIR", dir.c_str(), 1);
    auto conn = ledgora::open_company_db(id);
    if (!conn.ok()) {
      std::fprintf(stderr, "%s\n", conn.error().display().c_str());
      std::abort();
    }
    fill(conn->raw());
    **state.conn.lock() = std::make_unique<ledgora::db::Connection>(std::move(conn).value());
    **state.company_id.lock() = id;
  }
  ~OpenCompany() {
    **state.conn.lock() = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  OpenCompany(const OpenCompany&) = delete;
  OpenCompany& operator=(const OpenCompany&) = delete;
};

}  // namespace bench_company
