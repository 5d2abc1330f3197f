// Document types and their number series.
//
// Every document is a row of `invoices` whose `doc_type` text decides its
// number prefix, what its lines do to stock, how it moves its party's
// balance, the direction of the payments taken with it, and whether it
// carries a profit. doc_type_rules() (records/doc_types.h) is the one table of those facts.
//
// Numbers: next_document_number() issues "<prefix>-<n>" with n padded to at
// least four digits, from the per-type counter in `doc_counters`, pushed past
// every stored number of the type that follows the pattern, and every such
// number of a received document waiting in `sync_blocked_rows`. Both functions
// run on the caller's connection, inside the caller's transaction; they take
// no lock of their own.
//
// Own series: a PC that received its shop from the cloud or from the shop's
// server PC numbers in a series of its own, "<prefix>-<n>/<code>", with a
// code of four characters made for this PC. Its counters are settings of this
// PC ("device.number_next.<type>", never synced), pushed past the stored
// numbers of its own series only; `doc_counters` is left to the main series.
// The main series never counts an own-series number: its tail after the last
// hyphen holds a "/", so it does not read as a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/db.h"
#include "records/doc_types.h"

namespace ledgora {

// The prefix of a type's series: for "sale" the stored invoice_prefix
// exactly as stored when it is not blank, otherwise "INV" (a failed read
// included); for the others the fixed prefix. Never fails.
std::string document_number_prefix(db::Connection& conn, std::string_view doc_type);

// Takes the next number of the type's series and moves the counter past it.
// Database failures (and a counter at the 64-bit limit) are database errors.
Result<std::string> next_document_number(db::Connection& conn, std::string_view doc_type,
                                         std::string_view prefix);

// This PC's own series code, none when it numbers in the main series.
Result<std::optional<std::string>> own_series_code(db::Connection& conn);

// Gives this PC a series of its own unless it has one made for `owner` (the
// installation id) already (a file copied from another PC does not bring
// that PC's series). The code comes from the owner; a code already seen on stored numbers
// is passed over. Answers the code.
// A series made for `legacy_owner` (the device id, before installation ids)
// is taken over as this installation's.
Result<std::string> ensure_own_number_series(db::Connection& conn, std::string_view owner,
                                             std::string_view legacy_owner = {});

// Gives this PC a new own series for its next sales (the code it has is
// taken by another PC, or its file came back from a backup): a code made
// from `seed` that no stored or waiting number carries. Stored documents keep
// their numbers. Answers the new code; none when this PC numbers in the
// main series.
Result<std::optional<std::string>> renew_own_number_series(db::Connection& conn, std::string_view owner,
                                                           std::string_view seed);

// The tail of a stored number read as the series reads it: the text after
// the last hyphen, an optional "+" and one or more ASCII digits within the
// signed 64-bit range; none otherwise.
std::optional<int64_t> parse_number_tail(std::string_view number);

// prefix + "-" + n padded with zeros to at least four digits.
std::string format_document_number(std::string_view prefix, int64_t n);

}  // namespace ledgora
