// JSON text from outside the process: parsed up to 256 levels of nesting,
// refused beyond, whatever the brackets inside strings.
#include <gtest/gtest.h>

#include "records/json.h"

namespace ledgora {
namespace {

std::string arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// objects(2) gives {"a":{"a":1}}; the innermost number adds no level of its own.
std::string objects(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"a":)";
  text += "1";
  return text + std::string(levels, '}');
}

TEST(JsonText, NestingUpToTheLimitIsReadAndDeeperIsRefused) {
  struct Case {
    const char* what;
    std::string text;
    bool read;
  };
  const std::string deep_string = "\"" + std::string(1000, '[') + "\"";
  // Arrays and objects share one count, so an array around 256 objects makes 257 levels. In the
  // last case the string ends after its escaped backslash, so the 256 arrays that follow count on
  // top of the outer one; taking that quote as escaped would hide them inside the string.
  const Case cases[] = {
      {"arrays at the limit", arrays(256), true},
      {"arrays one deeper", arrays(257), false},
      {"objects at the limit", objects(256), true},
      {"objects one deeper", objects(257), false},
      {"arrays and objects mixed, one deeper", "[" + objects(256) + "]", false},
      {"a million levels", arrays(1000000), false},
      {"brackets inside a string", "[" + deep_string + "]", true},
      {"an escaped quote does not end the string", R"(["\"[[[[", 1])", true},
      {"an escaped backslash does", "[\"\\\\\"," + arrays(256) + "]", false},
  };
  for (const Case& c : cases) {
    std::string err;
    auto parsed = parse_json_text(c.text, &err);
    EXPECT_EQ(parsed.has_value(), c.read) << c.what << ": " << err;
    // The depth check alone must agree with the full parse for all of these texts.
    EXPECT_EQ(json_nests_too_deep(c.text), !c.read) << c.what;
    if (!c.read) {
      EXPECT_EQ(err, "JSON nests deeper than 256 levels") << c.what;
      EXPECT_TRUE(parse_json_or_discarded(c.text).is_discarded()) << c.what;
    }
  }
  // Text that is not JSON is refused with the reader's own words.
  std::string err;
  // This text breaks off after the colon, so the message must come from the parser and not from
  // the depth limit.
  EXPECT_FALSE(parse_json_text("{\"a\":", &err));
  EXPECT_NE(err.find("parse error"), std::string::npos) << err;
  EXPECT_EQ(*parse_json_text(R"({"b":[1,{"c":"d"}]})"), (InJson{{"b", {1, {{"c", "d"}}}}}));
}

}  // namespace
}  // namespace ledgora
