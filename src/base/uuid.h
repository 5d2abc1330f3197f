// UUIDs: random (version 4) for rows users create, time-ordered (version 7)
// for rows made in runs, name-based (version 5) for seeded rows, which must
// carry the same id on every PC of a shop.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ledgora {

using UuidBytes = std::array<uint8_t, 16>;

// 36-character lower-case hyphenated text of 16 bytes.
std::string uuid_to_string(const UuidBytes& bytes);

// A new random version-4 UUID from the system's cryptographic random source.
std::string new_uuid_v4();

// A new version-7 UUID: the time in milliseconds, then random bits. Ids
// made one after another sort together, so that a run of inserts keyed by
// them writes the end of the key's index instead of pages all over it.
std::string new_uuid_v7();

// Name-based UUID, version 5 (SHA-1), of name in namespace ns.
std::string uuid_v5(const UuidBytes& ns, std::string_view name);

// The one namespace of seeded-row ids: 019082e0-7c1a-7000-8000-000000000001.
extern const UuidBytes kSeedNamespace;

// Id of a seeded row: v5 of scope + ":" + key in kSeedNamespace.
std::string stable_seed_id(std::string_view scope, std::string_view key);

// Id that older versions gave a seeded row: v5 of the key alone.
std::string legacy_seed_id(std::string_view key);

}  // namespace ledgora
