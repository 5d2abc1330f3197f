// AppError: the one error value of the back end, a kind and a message.
// Its display text (kind prefix + message) is what a failing command answers.
#pragma once

#include <string>
#include <string_view>

namespace ledgora {

enum class ErrorKind {
  Database,
  NotFound,
  Io,
  InvalidInput,
  Account,
  Backup,
  Crypto,
  Network,
};

// The display prefix of a kind, with its trailing blank.
std::string_view error_prefix(ErrorKind kind);

struct AppError {
  ErrorKind kind;
  std::string message;

  std::string display() const;

  static AppError database(std::string m) { return {ErrorKind::Database, std::move(m)}; }
  static AppError not_found(std::string m) { return {ErrorKind::NotFound, std::move(m)}; }
  static AppError io(std::string m) { return {ErrorKind::Io, std::move(m)}; }
  static AppError invalid(std::string m) { return {ErrorKind::InvalidInput, std::move(m)}; }
  static AppError account(std::string m) { return {ErrorKind::Account, std::move(m)}; }
  static AppError backup(std::string m) { return {ErrorKind::Backup, std::move(m)}; }
  static AppError crypto(std::string m) { return {ErrorKind::Crypto, std::move(m)}; }
  static AppError network(std::string m) { return {ErrorKind::Network, std::move(m)}; }

  bool operator==(const AppError&) const = default;
};

}  // namespace ledgora
