/*
 * Words the error for an array too short for its record, and holds the field table of the outcome
 * record.
 */
#include "records/record.h"

namespace ledgora {

// An OkMessage array of one element gives "invalid length 1, expected struct OkMessage with 2
// elements".
std::string invalid_length_text(size_t index, const std::string& name, size_t n) {
  return "invalid length " + std::to_string(index) + ", expected struct " + name + " with " +
         std::to_string(n) + (n == 1 ? " element" : " elements");
}

const RecordSpec<OkMessage>& OkMessage::spec() {
  static const RecordSpec<OkMessage> s{"OkMessage",
                                       {field("ok", &OkMessage::ok), field("message", &OkMessage::message)}};
  return s;
}

}  // namespace ledgora
