/*
 * Makes UUID text in three ways, each ending in uuid_to_string. Versions 4 and 7 take random bytes
 * from a pool that each thread owns, so the pool needs no lock; the one changing value threads
 * share is the fork count. Version 5 uses neither randomness nor the clock, so equal input gives
 * equal ids. The version and variant bits are set after the bytes are filled, since filling would
 * overwrite them.
 */
#include "base/uuid.h"

#include <openssl/rand.h>
#include <openssl/evp.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace ledgora {
namespace {

// Random bytes taken from the system's source a block at a time: one call
// for a block costs about what one call for a single id did. A forked child
// draws a block of its own rather than the parent's.
std::atomic<uint64_t> forks{0};

struct RandomPool {
  std::array<uint8_t, 512> bytes{};
  size_t used = bytes.size();
  uint64_t fork = 0;
};

// n may be at most 512, the pool's size; callers here ask for 16 or 10. A tail shorter than n is
// dropped by a refill.
void random_bytes(uint8_t* out, size_t n) {
  static const bool watching = [] {
    return pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1, std::memory_order_relaxed); }) == 0;
  }();
  (void)watching;
  thread_local RandomPool pool;
  const uint64_t fork = forks.load(std::memory_order_relaxed);
  // The fork handler runs only in the child, so there the inherited bytes count as used, while the
  // parent's pool goes on.
  if (pool.fork != fork) {
    pool.fork = fork;
    pool.used = pool.bytes.size();
  }
  if (pool.bytes.size() - pool.used < n) {
    if (RAND_bytes(pool.bytes.data(), static_cast<int>(pool.bytes.size())) != 1) {
      throw std::runtime_error("system random source failed");
    }
    pool.used = 0;
  }
  std::memcpy(out, pool.bytes.data() + pool.used, n);
  // Bytes handed out are not kept.
  std::memset(pool.bytes.data() + pool.used, 0, n);
  pool.used += n;
}

}  // namespace

const UuidBytes kSeedNamespace = {0x01, 0x90, 0x82, 0xe0, 0x7c, 0x1a, 0x70, 0x00,
                                  0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};

std::string uuid_to_string(const UuidBytes& b) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 0x0f]);
  }
  return out;
}

std::string new_uuid_v4() {
  UuidBytes b{};
  random_bytes(b.data(), b.size());
  // The high four bits become the version, so 0xab turns into 0x4b; below, the top two bits become
  // binary 10, so 0xff turns into 0xbf.
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  return uuid_to_string(b);
}

std::string new_uuid_v7() {
  UuidBytes b{};
  random_bytes(b.data() + 6, 10);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
  // Most significant byte first, so that text order follows time: 0x019082e07c1a is stored as 01
  // 90 82 e0 7c 1a.
  for (int i = 0; i < 6; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(ms) >> (40 - 8 * i));
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x70);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  return uuid_to_string(b);
}

std::string uuid_v5(const UuidBytes& ns, std::string_view name) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
  EVP_DigestUpdate(ctx, ns.data(), ns.size());
  EVP_DigestUpdate(ctx, name.data(), name.size());
  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_MD_CTX_free(ctx);
  UuidBytes b{};
  // SHA-1 gives 20 bytes; the last 4 are dropped.
  for (size_t i = 0; i < 16; ++i) b[i] = digest[i];
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x50);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  return uuid_to_string(b);
}

// Scope "a" and key "b" hash as "a:b". Changing the separator or the namespace would change the id
// of every seeded row.
std::string stable_seed_id(std::string_view scope, std::string_view key) {
  std::string name;
  name.reserve(scope.size() + 1 + key.size());
  name.append(scope);
  name.push_back(':');
  name.append(key);
  return uuid_v5(kSeedNamespace, name);
}

std::string legacy_seed_id(std::string_view key) { return uuid_v5(kSeedNamespace, key); }

}  // namespace ledgora
