// Backup and restore of a 100 MB shop, each beside the same work written by
// hand: the SQLite backup API into memory and one AES-256-GCM pass with
// OpenSSL (then the file written), and for the restore one decryption pass
// and the file put back. The product's restore also checks the file
// (quick_check) and runs the migrations before it swaps the file in.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/connections.h"
#include "app/db_state.h"
#include "base/uuid.h"
#include "commands/backup/backup_commands.h"
#include "commands/backup/backup_internal.h"
#include "crypto/backup_crypto.h"
#include "schema/company_db.h"

namespace {
using namespace ledgora;

// Times backup and restore of one temporary shop, through the product's commands and through
// direct SQLite and OpenSSL calls. The benchmarks share one Shop, built the first time shop() is
// called. They depend on their order: BM_Backup_Product leaves the path of its latest backup in
// Shop::backup_path, and both restore benchmarks read that file, so a filter that leaves the
// backup out makes them skip with an error.
constexpr const char* kCompany = "bench";

// Owns the temporary folder and the open company for the whole run. If the company can't be
// opened, the constructor returns early and the connection slot is left as it was.
struct Shop {
  std::string dir;
  DbState state;
  std::string backup_path;
  Shop() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ledgora-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    // Must come before open_company_db, so that the company file lands in the temporary folder
    // that the destructor removes.
    setenv("LEDGORA_DATA_DIR", dir.c_str(), 1);
    auto conn = open_company_db(kCompany);
    if (!conn.ok()) return;
    (void)conn->execute_batch("BEGIN");
    const std::string note(900, 'n');
    // 102,400 rows with 900 bytes of note make 92,160,000 bytes; ids, names and page overhead
    // bring the file to about 100 MB. The transaction around the loop spares a commit for each
    // row.
    for (int i = 0; i < 100 * 1024; ++i) {
      (void)db::execute(*conn, "INSERT INTO parties (id, party_type, name, notes, created_at, updated_at) "
                               "VALUES (?1, 'customer', ?2, ?3, 'x', 'x')",
                        {new_uuid_v4(), "Party " + std::to_string(i), note});
    }
    (void)conn->execute_batch("COMMIT");
    **state.conn.lock() = std::make_unique<db::Connection>(std::move(conn).value());
    **state.company_id.lock() = kCompany;
  }
  ~Shop() {
    // Closes the database before its folder is deleted.
    state.conn.lock().value()->reset();
    // The error_code overload doesn't report a failed removal by throwing, which would end the
    // process from inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string db_path() const { return company_db_path(kCompany).value(); }
};

// Each benchmark calls this before its timed loop, so the filling is never part of a figure. The
// static is destroyed at normal exit, which removes the folder.
Shop& shop() {
  static Shop s;
  return s;
}

// Replaces the file's content and calls fsync before returning, so the figures written by hand
// include the cost of reaching the disk. Mode 0600 lets only the owner read a newly created file.
void write_synced(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  (void)!::write(fd, bytes.data(), bytes.size());
  ::fsync(fd);
  ::close(fd);
}

// Handles the whole text in one update call. No lengths are passed for key and nonce, so the key
// must have 32 bytes and the nonce 12, the GCM default. The input size is cast to int and has to
// stay under 2 GiB.
std::string gcm(const std::string& in, const std::string& key, const std::string& nonce, bool encrypt,
                std::string& tag) {
  // GCM adds no padding, so the output is exactly as long as the input; the tag travels
  // separately.
  std::string out(in.size(), '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  auto* k = reinterpret_cast<const unsigned char*>(key.data());
  auto* iv = reinterpret_cast<const unsigned char*>(nonce.data());
  if (encrypt) {
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, iv);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    EVP_EncryptFinal_ex(ctx, nullptr, &n);
    tag.resize(16);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
  } else {
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, iv);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    EVP_DecryptFinal_ex(ctx, nullptr, &n);
  }
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// This process's peak resident memory (VmHWM), in MiB.
double peak_resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The value follows the six characters of the label and is in kB; stod skips the blanks before
    // it and stops at the unit. 204800 kB gives 200. Without such a line the result is 0.
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Starts this process's peak over from its resident memory now.
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// peak_growth_MiB: how far the backups raised the process's peak resident
// memory above what it had with the shop open (the bound is 64 MiB).
void BM_Backup_Product(benchmark::State& st) {
  Shop& s = shop();
  // Filling the shop may have pushed the peak far above present use. Without the reset, that old
  // peak would hide the growth caused by the loop.
  reset_peak_resident();
  const double before = peak_resident_mib();
  for (auto _ : st) {
    auto r = commands::create_local_backup(s.state);
    if (!r.ok()) return st.SkipWithError(r.error().display().c_str());
    s.backup_path = r->path_or_file_id;
  }
  // This counter is in decimal megabytes (1e6 bytes), while the memory counter is in MiB.
  st.counters["MB"] = static_cast<double>(std::filesystem::file_size(s.db_path())) / 1e6;
  st.counters["peak_growth_MiB"] = peak_resident_mib() - before;
}
BENCHMARK(BM_Backup_Product)->Unit(benchmark::kMillisecond)->Iterations(3);

// The product's two steps apart: the snapshot, and the encryption.
void BM_Backup_SnapshotOnly(benchmark::State& st) {
  (void)shop();
  for (auto _ : st) {
    auto r = commands::backup::write_company_snapshot_file(kCompany);
    if (!r.ok()) return st.SkipWithError(r.error().display().c_str());
  }
}
BENCHMARK(BM_Backup_SnapshotOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// Builds the same layout that BM_Restore_ByHand takes apart: 11 bytes of marker, 12 of nonce, the
// ciphertext, then 16 of tag. That is 39 bytes around the image, so kBackupOverhead must not be
// smaller.
void BM_Backup_ByHand(benchmark::State& st) {
  Shop& s = shop();
  const std::string key(32, 'k');
  const std::string target = s.dir + "/by_hand.ledgorabak";
  for (auto _ : st) {
    sqlite3* src = nullptr;
    sqlite3* mem = nullptr;
    sqlite3_open_v2(s.db_path().c_str(), &src, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open(":memory:", &mem);
    sqlite3_backup* b = sqlite3_backup_init(mem, "main", src, "main");
    // A page count of -1 copies the whole database in one step, so success is SQLITE_DONE. A
    // failed init leaves b null and is turned into an error code here.
    int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
    sqlite3_backup_finish(b);
    sqlite3_int64 size = 0;
    // An in-memory database hands its bytes out only as a copy.
    unsigned char* image = sqlite3_serialize(mem, "main", &size, 0);
    if (rc != SQLITE_DONE || !image) {
      // The message belongs to the connection, so it is copied into a string before the connection
      // is closed.
      std::string why = std::string("backup by hand: ") + sqlite3_errmsg(mem);
      sqlite3_close(mem);
      sqlite3_close(src);
      return st.SkipWithError(why.c_str());
    }
    // One buffer for the whole file, encrypted straight from the image.
    std::string file(crypto::kBackupOverhead + static_cast<size_t>(size), '\0');
    std::memcpy(file.data(), "LEDGORABKV1", 11);
    RAND_bytes(reinterpret_cast<unsigned char*>(file.data() + 11), 12);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(file.data() + 11));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(file.data() + 23), &n, image, static_cast<int>(size));
    EVP_EncryptFinal_ex(ctx, nullptr, &n);
    // With an image of 4096 bytes the ciphertext fills offsets 23 to 4118 and the tag starts at
    // 4119, ending a file of 4135 bytes.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, file.data() + 23 + size);
    EVP_CIPHER_CTX_free(ctx);
    sqlite3_free(image);
    // Written under a temporary name and then renamed within the same folder, so the target name
    // switches to the new file in one step.
    write_synced(target + ".tmp", file);
    ::rename((target + ".tmp").c_str(), target.c_str());
    sqlite3_close(mem);
    sqlite3_close(src);
  }
}
BENCHMARK(BM_Backup_ByHand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Restore_Product(benchmark::State& st) {
  Shop& s = shop();
  if (s.backup_path.empty()) return st.SkipWithError("no backup taken");
  reset_peak_resident();
  const double before = peak_resident_mib();
  for (auto _ : st) {
    auto pass = commands::backup::find_backup_passphrase(s.backup_path, std::nullopt);
    if (!pass.ok()) return st.SkipWithError(pass.error().display().c_str());
    auto r = commands::backup::replace_company_database_from_backup(s.state, kCompany, s.backup_path, *pass);
    if (!r.ok()) return st.SkipWithError(r.error().display().c_str());
  }
  st.counters["peak_growth_MiB"] = peak_resident_mib() - before;
}
BENCHMARK(BM_Restore_Product)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Restore_ByHand(benchmark::State& st) {
  Shop& s = shop();
  if (s.backup_path.empty()) return st.SkipWithError("no backup taken");
  // Derived before the loop, so neither the device id lookup nor the hash is timed.
  const std::string key = crypto::sha256(get_or_create_device_id().value());
  const std::string target = s.dir + "/by_hand.db";
  for (auto _ : st) {
    std::string file(std::filesystem::file_size(s.backup_path), '\0');
    {
      int fd = ::open(s.backup_path.c_str(), O_RDONLY);
      size_t got = 0;
      // Starting n at 1 only lets the loop begin. A read may return less than asked, so got
      // advances by what arrived; the break on zero or an error skips that step, and a negative n
      // is never added as a huge size_t.
      for (ssize_t n = 1; n > 0 && got < file.size(); got += static_cast<size_t>(n)) {
        n = ::read(fd, file.data() + got, file.size() - got);
        if (n <= 0) break;
      }
      ::close(fd);
    }
    std::string nonce = file.substr(11, 12), tag = file.substr(file.size() - 16);
    // Leaves out 23 bytes in front and 16 behind: a file of 4135 bytes yields 4096 bytes of
    // ciphertext.
    std::string plain = gcm(file.substr(23, file.size() - 39), key, nonce, false, tag);
    write_synced(target + ".tmp", plain);
    ::rename((target + ".tmp").c_str(), target.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(target.c_str(), &db);
    // sqlite3_open alone doesn't read the database; this query makes SQLite load the header and
    // schema, so the first use is timed too.
    sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
}
BENCHMARK(BM_Restore_ByHand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
