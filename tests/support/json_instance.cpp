/*
 * Compiles the JSON template here, matching the header's extern declaration.
 */
#include "support/json_instance.h"

template class nlohmann::basic_json<>;
