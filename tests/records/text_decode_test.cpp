// Records read straight from JSON text: keys in text order, duplicate
// fields, the " at line l column c" suffix on every error (the reader's
// syntax errors included), and the web replies' own defaults.
#include <gtest/gtest.h>

#include <string>

#include "records/backup_records.h"
#include "records/settings_records.h"

namespace ledgora {
namespace {

// Returns the error message of a decode that must fail. EXPECT_FALSE does not stop the test, so an
// unexpected success is logged with its input and yields an empty string, which then also fails
// the caller's comparison.
template <class T>
std::string text_error(const std::string& text) {
  auto r = decode_from_text<T>(text);
  EXPECT_FALSE(r.ok()) << text;
  return r.ok() ? std::string() : r.error().message;
}

struct Case {
  const char* text;
  const char* want;
};

// ASSERT_TRUE stands before each named result is read, because going on with a failed decode would
// read a value that isn't there.
TEST(TextDecode, RepliesDecodeWithTheirDefaults) {
  auto token = decode_from_text<TokenResponse>(R"({"access_token":"a","expires_in":3600,"scope":["x"]})");
  ASSERT_TRUE(token.ok()) << token.error().message;
  EXPECT_EQ(token->access_token, "a");
  EXPECT_FALSE(token->refresh_token.has_value());
  EXPECT_EQ(token->expires_in, 3600);

  // An absent files key gives an empty list, and the nested nextPageToken value does not upset the
  // decode. An explicit null for files is an error, as FieldErrorsCarryTheirPosition checks.
  auto files = decode_from_text<DriveFileList>(R"({"kind":"drive#fileList","nextPageToken":{"a":[1,2]}})");
  ASSERT_TRUE(files.ok());
  EXPECT_TRUE(files->files.empty());

  // The size stays the quoted text "2048" and is not turned into a number.
  auto listed = decode_from_text<DriveFileList>(
      "{\n  \"files\": [\n    {\"id\": \"f1\", \"name\": \"a.ledgorabak\", \"size\": \"2048\"}\n  ]\n}\n");
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  ASSERT_EQ(listed->files.size(), 1u);
  EXPECT_EQ(listed->files[0].size, "2048");
  EXPECT_FALSE(listed->files[0].createdTime.has_value());

  auto oauth = decode_from_text<OauthConfigFile>(R"({"client_id":"c"})");
  ASSERT_TRUE(oauth.ok());
  EXPECT_EQ(oauth->client_secret, "");

  auto login = decode_from_text<LoginResponse>(R"({"ok":false,"error":"wrong PIN"})");
  ASSERT_TRUE(login.ok());
  EXPECT_EQ(login->ok, false);
  EXPECT_EQ(login->error, "wrong PIN");
  EXPECT_FALSE(login->user_id.has_value());

  // A null key_id is accepted and a missing id reads as an empty string, whereas DriveFileList
  // rejects an entry without an id.
  auto blob = decode_from_text<CloudBackupBlob>(R"({"data_base64":"QUJD","key_id":null})");
  ASSERT_TRUE(blob.ok());
  EXPECT_EQ(blob->id, "");
  EXPECT_EQ(decode_from_text<CloudRemoteFile>(R"({"createdAt":"t","id":"b"})")->created_at, "t");
  EXPECT_EQ(decode_from_text<UserInfo>(R"({"email":"a@b.in","name":"A"})")->email, "a@b.in");
  EXPECT_EQ(decode_from_text<std::vector<CloudRemoteFile>>(R"([{"id":"b1"},{"id":"b2"}])")->size(), 2u);
}

// Columns count from 1 and mark how far the reader had got. A missing field is reported at the
// closing brace (21 in the first case), a duplicate at the end of the second key (34), before its
// value is read, and a wrong scalar at its last character. A map in place of a string is reported
// at 16, the colon, since its brace at 17 is not yet consumed.
TEST(TextDecode, FieldErrorsCarryTheirPosition) {
  const Case token_cases[] = {
      {R"({"refresh_token":"r"})", "missing field `access_token` at line 1 column 21"},
      {R"({"access_token":"a","access_token":"b"})", "duplicate field `access_token` at line 1 column 34"},
      // Keys are visited as they stand: expires_in fails before access_token.
      {R"({"expires_in":"x","access_token":5})", "invalid type: string \"x\", expected i64 at line 1 column 17"},
      {R"({"access_token":5,"expires_in":"x"})", "invalid type: integer `5`, expected a string at line 1 column 17"},
      {R"({"access_token":{"a":1}})", "invalid type: map, expected a string at line 1 column 16"},
      {R"({"access_token":"a","expires_in":1.5})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 36"},
      {R"(5)", "invalid type: integer `5`, expected struct TokenResponse at line 1 column 1"},
  };
  for (const auto& c : token_cases) EXPECT_EQ(text_error<TokenResponse>(c.text), c.want) << c.text;

  EXPECT_EQ(text_error<DriveUploadResponse>("{\n  \"id\": 5\n}"),
            "invalid type: integer `5`, expected a string at line 2 column 9");
  // A struct may also come as an array of its fields, so the complaint is about the length, placed
  // at the closing bracket.
  EXPECT_EQ(text_error<DriveUploadResponse>(R"(["a"])"),
            "invalid length 1, expected struct DriveUploadResponse with 3 elements at line 1 column 5");
  // The position is the closing brace of the second list entry, not the end of the whole text.
  EXPECT_EQ(text_error<DriveFileList>(R"({"files":[{"id":"a"},{"name":"b"}]})"),
            "missing field `id` at line 1 column 33");
  EXPECT_EQ(text_error<DriveFileList>(R"({"files":null})"),
            "invalid type: null, expected a sequence at line 1 column 13");
  // createdAt and created_at fill the same field, so using both counts as a duplicate, reported
  // under the name created_at.
  EXPECT_EQ(text_error<CloudRemoteFile>(R"({"id":"b","createdAt":"t","created_at":"u"})"),
            "duplicate field `created_at` at line 1 column 38");
}

// Syntax errors point at the offending character, or at the last one read when the text ends
// early, hence column 0 for empty input. Values under the key x are still checked in full,
// although DriveUploadResponse decodes without it.
TEST(TextDecode, SyntaxErrorsCarryTheirPosition) {
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"id": })", "expected value at line 1 column 8"},
      {R"({"id":"a"} x)", "trailing characters at line 1 column 12"},
      {R"({"id":"a",})", "trailing comma at line 1 column 11"},
      {R"({"id":"a")", "EOF while parsing an object at line 1 column 9"},
      {R"({"id":"a)", "EOF while parsing a string at line 1 column 8"},
      {R"({"id":"\q"})", "invalid escape at line 1 column 9"},
      {R"({"id" "a"})", "expected `:` at line 1 column 7"},
      {R"({"id":"a" "name":"b"})", "expected `,` or `}` at line 1 column 11"},
      {R"({id:"a"})", "key must be a string at line 1 column 2"},
      {R"({"x":[1,}, "id":"a"})", "expected value at line 1 column 9"},
      {R"({"x":tru})", "expected ident at line 1 column 9"},
      {R"({"x":01})", "invalid number at line 1 column 7"},
      {"{\"id\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<DriveUploadResponse>(c.text), c.want) << c.text;

  // The brackets balance, so depth alone causes the failure. Comparing rfind from position 0 with
  // 0 tests for a prefix, leaving the exact column open.
  std::string deep = R"({"x":)" + std::string(200, '[') + std::string(200, ']') + R"(,"id":"a"})";
  EXPECT_EQ(text_error<DriveUploadResponse>(deep).rfind("recursion limit exceeded at line 1 column ", 0), 0u);
}

TEST(TextDecode, StringsAndNumbersAsTheTextHasThem) {
  // The surrogate pair d83d de00 joins into one code point, written as the four UTF-8 bytes F0 9F
  // 98 80, while 00e9 takes two.
  auto r = decode_from_text<DriveUploadResponse>(R"({"id":"\u00e9\ud83d\ude00\"\n","size":"12"})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->id, "\xC3\xA9\xF0\x9F\x98\x80\"\n");
  EXPECT_EQ(text_error<DriveUploadResponse>(R"({"id":"\ud83d"})"),
            "lone leading surrogate in hex escape at line 1 column 13");
  // This is 2^63, one more than an i64 can hold. The number itself reads well, so the error is an
  // invalid value, not an invalid type, placed at its last digit: 34 + 19 - 1 = 52.
  auto big = decode_from_text<TokenResponse>(R"({"access_token":"a","expires_in":9223372036854775808})");
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().message,
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 52");
  // 1e999 exceeds even a double, so reading the number fails before its type is compared with i64.
  EXPECT_EQ(text_error<TokenResponse>(R"({"access_token":"a","expires_in":1e999})"),
            "number out of range at line 1 column 38");
}

}  // namespace
}  // namespace ledgora
