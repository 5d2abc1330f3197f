/*
 * Ties text keys to struct members, one table per settings record; where a field has a third
 * argument, it equals that member's initial value in the header, so the two must change together.
 * Each table is a function-local static: the first spec() call builds it, with the language
 * guarding against two threads doing so at once, and later calls return a reference to the same
 * object.
 */
#include "records/settings_records.h"

namespace ledgora {

const RecordSpec<PrinterProfile>& PrinterProfile::spec() {
  using P = PrinterProfile;
  // A failed read of is_kot yields the false given here, so changing that argument changes the
  // result.
  static const RecordSpec<P> s{
      "PrinterProfile",
      {field("id", &P::id, std::string()), field("name", &P::name), field("printer_name", &P::printer_name),
       field("paper_size", &P::paper_size, std::string("A4")), field("copies", &P::copies, int64_t{1}),
       field("is_thermal", &P::is_thermal, false), field("is_default", &P::is_default, false),
       field("is_kot", &P::is_kot, false).read_or_default()}};
  return s;
}

const RecordSpec<InvoiceTemplate>& InvoiceTemplate::spec() {
  using T = InvoiceTemplate;
  // The format is lower-case "a4", unlike the "A4" of a printer profile's paper size; an exact
  // comparison tells them apart.
  static const RecordSpec<T> s{
      "InvoiceTemplate",
      {field("id", &T::id, std::string()), field("name", &T::name), field("format", &T::format, std::string("a4")),
       field("config_json", &T::config_json), field("is_default", &T::is_default, false)}};
  return s;
}

const RecordSpec<LocalUser>& LocalUser::spec() {
  using U = LocalUser;
  // The skip list that keeps PINs out of written users names the key "pin", so a rename here must
  // be made there too.
  static const RecordSpec<U> s{
      "LocalUser",
      {field("id", &U::id, std::string()), field("name", &U::name), field("role", &U::role),
       field("is_active", &U::is_active, true), field("created_at", &U::created_at, std::string()),
       field("pin", &U::pin, std::nullopt)}};
  return s;
}

const RecordSpec<ItemUnit>& ItemUnit::spec() {
  using U = ItemUnit;
  // Rows are read in this field order, so reordering needs the same change in the query. The key
  // "short" is a C++ keyword, hence the member short_name.
  static const RecordSpec<U> s{
      "ItemUnit", {field("id", &U::id), field("name", &U::name), field("short", &U::short_name)}};
  return s;
}

const RecordSpec<SystemPrinter>& SystemPrinter::spec() {
  using P = SystemPrinter;
  static const RecordSpec<P> s{
      "SystemPrinter",
      {field("name", &P::name), field("driver_name", &P::driver_name), field("port_name", &P::port_name),
       field("status", &P::status), field("is_default", &P::is_default), field("is_offline", &P::is_offline),
       field("is_virtual", &P::is_virtual)}};
  return s;
}

const RecordSpec<ShopUserSession>& ShopUserSession::spec() {
  using S = ShopUserSession;
  static const RecordSpec<S> s{
      "ShopUserSession",
      {field("user_id", &S::user_id), field("name", &S::name), field("role", &S::role),
       field("org_id", &S::org_id), field("org_name", &S::org_name), field("business_type", &S::business_type),
       field("server_ip", &S::server_ip)}};
  return s;
}

const RecordSpec<LoginResponse>& LoginResponse::spec() {
  using L = LoginResponse;
  // ok is an optional bool, so a reply without that key stays distinct from one saying false.
  static const RecordSpec<L> s{
      "LoginResponse",
      {field("ok", &L::ok), field("user_id", &L::user_id), field("name", &L::name), field("role", &L::role),
       field("org_id", &L::org_id), field("org_name", &L::org_name), field("business_type", &L::business_type),
       field("error", &L::error), field("lan_key", &L::lan_key)}};
  return s;
}

}  // namespace ledgora
