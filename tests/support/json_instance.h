// nlohmann::json's member functions compiled once for the tests
// (json_instance.cpp): every other test file, which gets this header through
// the precompiled header, calls that copy instead of compiling its own
// unoptimised one, a quarter of a test batch's compile time.
#pragma once

#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;
