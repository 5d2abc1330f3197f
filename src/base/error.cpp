/*
 * Builds the text shown for an error by putting a fixed prefix for its kind before the message.
 */
#include "base/error.h"

namespace ledgora {

std::string_view error_prefix(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Database: return "database error: ";
    case ErrorKind::NotFound: return "not found: ";
    case ErrorKind::Io: return "io error: ";
    case ErrorKind::InvalidInput: return "invalid input: ";
    case ErrorKind::Account: return "account error: ";
    case ErrorKind::Backup: return "backup error: ";
    case ErrorKind::Crypto: return "crypto error: ";
    case ErrorKind::Network: return "network error: ";
  }
  // Reached for a value outside the enumerators; without a default case, compilers can warn about
  // an unhandled kind.
  return "error: ";
}

std::string AppError::display() const {
  std::string out(error_prefix(kind));
  out += message;
  return out;
}

}  // namespace ledgora
