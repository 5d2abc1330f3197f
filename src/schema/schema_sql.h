// The statement batches that create the company schema (and the tables of
// the application database). Every statement is safe to run twice (IF NOT
// EXISTS, INSERT OR IGNORE), except the plain CREATE of the dining rebuild
// table, which is dropped first.
#pragma once

namespace ledgora::schema::sql {

// app_db.cpp: the application database's tables (the registry of companies,
// the signed-in account, this installation's preferences), and the later
// account_email column, which fails harmlessly once it exists.
extern const char* const kAppDbTables;
extern const char* const kAppDbAccountEmail;

// base_schema.cpp: the core tables in their first form, with the seeded
// units and main godown.
extern const char* const kBaseBatch;
// payment_modes and the five system modes.
extern const char* const kPaymentModes;
// Step 3's stamping of payments and the updated_at indexes.
extern const char* const kUpdatedIndexes;
// Step 4's stamps of rows that predate their timestamp columns.
extern const char* const kStampBatch;
// Step 8's indexes.
extern const char* const kLinkIndexes;

// wing_tables.cpp: the restaurant, distribution and manufacturing tables and
// the later catalogue tables.
extern const char* const kDiningTables;     // step 9, dining_orders in its first form
extern const char* const kDiningOrdersSvc;  // the rebuild's new table
extern const char* const kDiningCopyRows;   // first form into the new table
extern const char* const kDiningSwap;       // drop, rename, indexes
extern const char* const kCatalogueExtras;  // item_variants, item_addons
extern const char* const kRecipeLines;
extern const char* const kStockTransfers;
extern const char* const kBatchesAndSchemes;
extern const char* const kVanDispatches;
extern const char* const kBomLines;
extern const char* const kProductionOrders;
extern const char* const kBomCosting;
extern const char* const kWorkCenters;
extern const char* const kCapacityPlanning;

}  // namespace ledgora::schema::sql
