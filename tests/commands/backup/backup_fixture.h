// A shop with a few parties, opened through the dispatcher, for the backup
// commands; with the fake portal of ShopFixture and helpers to read what a
// backup file holds.
#pragma once

#include <string>
#include <vector>

#include "commands/company/shop_fixture.h"

namespace ledgora::testing {

class BackupFixture : public ShopFixture {
 protected:
  void SetUp() override;

  void add_party(const std::string& name);
  void remove_parties();
  // The parties' names in name order, read on the shared connection.
  std::vector<std::string> parties();
  // The local folder for the signed-out PC.
  std::string folder(const std::string& account = "unsigned") const;
  std::string device_id();
  // A database image decrypted from a backup file, opened in memory; the
  // parties' names it holds.
  std::vector<std::string> parties_in_backup(const std::string& file_bytes, const std::string& passphrase);
  static std::string read_file(const std::string& path);
  static void write_file(const std::string& path, const std::string& bytes);
};

// The parties' names of a database image.
std::vector<std::string> parties_in_image(const std::string& image);

}  // namespace ledgora::testing
