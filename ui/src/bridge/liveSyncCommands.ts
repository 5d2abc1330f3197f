// Write commands after whose success a live push is scheduled. Other writes
// (settings, godowns, transfers, batches, schemes, users, printers...) travel
// with the next push or sync.
//
// The manifest check (tools/check-manifest.mjs) holds these lists to the
// back end's command table: every name of liveSyncBuilt is a command, and no
// name of liveSyncNotBuiltYet is one yet (when one becomes a command, the
// check asks for it to move up).
export const liveSyncBuilt = [
  'save_party', 'delete_party', 'save_item', 'delete_item', 'save_item_recipe_line', 'delete_item_recipe_line',
  'save_item_variant', 'create_variant_matrix', 'adjust_variant_stock', 'delete_item_variant', 'adjust_stock',
  'save_invoice', 'delete_invoice', 'revoke_sale_invoice', 'restore_sale_invoice', 'convert_estimate_to_sale',
  'save_payment', 'delete_payment', 'save_payment_mode', 'set_payment_mode_active', 'save_business_profile',
  'create_company', 'clear_company_data', 'seed_sample_data', 'save_item_addon', 'delete_item_addon',
  'save_category', 'mark_invoice_printed', 'import_tally_parties_csv', 'save_dining_floor',
  'delete_dining_floor', 'save_dining_table', 'delete_dining_table', 'save_dining_order_lines',
  'send_dining_kot', 'mark_dining_order_paid', 'cancel_dining_order', 'open_service_order',
  'set_dining_bill_discount', 'void_dining_line', 'set_dining_guest_count', 'set_dining_customer',
  'move_dining_order', 'split_dining_order',
  'save_bom_line', 'delete_bom_line', 'save_bom_costing', 'save_bom_operation', 'delete_bom_operation',
  'create_production_order', 'complete_production_order', 'cancel_production_order',
  'start_production_operation', 'complete_production_operation', 'save_work_center', 'delete_work_center',
  'create_job_work_order', 'send_job_work_order', 'receive_job_work_order', 'cancel_job_work_order',
];

// Writes of areas whose commands are not in the table yet.
export const liveSyncNotBuiltYet: string[] = [];

export const liveSyncWriteCommands: ReadonlySet<string> = new Set([...liveSyncBuilt, ...liveSyncNotBuiltYet]);
