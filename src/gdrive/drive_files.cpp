/*
 * Keeps backup files in Drive's application-data folder through its v3 REST interface. Each
 * request is preceded by prepare(), which supplies a usable access token, and a non-success status
 * becomes an AppError. Uploading builds on listing: it looks for files of the same name and
 * overwrites one instead of adding another. Pruning also lists first, then deletes one file at a
 * time. No state is shared, so nested list and delete calls each fetch their token again.
 */
#include "gdrive/drive_files.h"

#include <charconv>

#include "base/clock.h"
#include "gdrive/google_oauth.h"
#include "net/url.h"

namespace ledgora::gdrive {
namespace {

// Accepts one optional sign followed by digits only; missing, empty, malformed or out-of-range
// text gives the fallback. "+42" gives 42, but "+-5" gives the fallback, because one sign is
// removed and the rest must be digits.
int64_t size_or(const std::optional<std::string>& text, int64_t fallback) {
  if (!text || text->empty()) return fallback;
  std::string_view s = *text;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return fallback;
  // The minus goes back on before parsing so that the lowest int64 value still fits; a plus stays
  // off because std::from_chars rejects it.
  const std::string t = (negative ? "-" : "") + std::string(s);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && p == t.data() + t.size() ? v : fallback;
}

struct Call {
  std::string token;
  net::HttpClient client;
  std::string api;
};

// Asks for the token first, so an unconnected Drive is reported before a client is built.
Result<Call> prepare() {
  std::string token = LG_TRY(drive_access_token());
  net::HttpClient client = LG_TRY(google_http_client());
  return Call{std::move(token), std::move(client), google_endpoints().api};
}

// The name and byte count that were sent fill in for fields the answer lacks. The time is this
// machine's clock when the answer arrived, not a Drive timestamp.
GdriveBackupFile result_record(const DriveUploadResponse& answer, const std::string& name, size_t bytes) {
  return {answer.id, answer.name.value_or(name), size_or(answer.size, static_cast<int64_t>(bytes)), now_rfc3339()};
}

// Callers check the status first, so a decoding error here comes after Drive has accepted the
// content.
Result<DriveUploadResponse> upload_answer(const net::Response& reply) {
  const std::string text = LG_TRY(reply.bytes());
  auto answer = decode_from_text<DriveUploadResponse>(text);
  if (!answer.ok()) return AppError::network("error decoding response body: " + answer.error().message);
  return answer;
}

}  // namespace

std::string drive_backup_query(const std::optional<std::string>& company_id) {
  if (!company_id || company_id->empty()) {
    return "name contains 'ledgora_' and name contains '.ledgorabak' and trashed = false";
  }
  std::string escaped;
  for (char c : *company_id) {
    // The id sits inside a single-quoted literal, which a bare quote would end: o'b becomes o\'b,
    // and a backslash is doubled.
    if (c == '\'' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return "name contains 'ledgora_" + escaped + "' and trashed = false";
}

std::string multipart_body(const std::string& boundary, const std::string& name, const std::string& content) {
  // The parent appDataFolder places the new file in the same space that list_drive_backups
  // searches.
  const std::string metadata = OutJson{{"name", name}, {"parents", std::vector<std::string>{"appDataFolder"}}}.dump();
  std::string body;
  body.reserve(content.size() + 512);
  body += "--" + boundary + "\r\n";
  body += "Content-Type: application/json; charset=UTF-8\r\n\r\n";
  body += metadata;
  body += "\r\n--" + boundary + "\r\n";
  body += "Content-Type: application/octet-stream\r\n\r\n";
  body += content;
  // The line break before the boundary belongs to the delimiter, so the content's own bytes stay
  // unchanged. The two trailing dashes mark the end of the last part.
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

Result<std::vector<GdriveBackupFile>> list_drive_backups(const std::optional<std::string>& company_id) {
  Call call = LG_TRY(prepare());
  // Newest first is an order upload_drive_backup relies on when it picks the file to overwrite.
  const std::string url = call.api +
                          "/drive/v3/files?spaces=appDataFolder&pageSize=100&orderBy=modifiedTime%20desc&fields=files("
                          "id,name,size,createdTime,modifiedTime)&q=" +
                          net::percent_encode(drive_backup_query(company_id));
  net::Response reply = LG_TRY(call.client.send(net::Request::get(url).bearer(call.token)));
  if (!reply.is_success()) return drive_api_error("list", reply.status, reply.text());
  const std::string text = LG_TRY(reply.bytes());
  auto list = decode_from_text<DriveFileList>(text);
  if (!list.ok()) return AppError::network("error decoding response body: " + list.error().message);
  std::vector<GdriveBackupFile> out;
  for (const DriveFileJson& f : list->files) {
    // The creation time stands in only when no modification time was sent; a missing or unreadable
    // size is listed as 0.
    out.push_back({f.id, f.name.value_or(""), size_or(f.size, 0),
                   f.modifiedTime ? *f.modifiedTime : f.createdTime.value_or("")});
  }
  return out;
}

Result<void> delete_drive_file(const std::string& file_id) {
  Call call = LG_TRY(prepare());
  net::Response reply = LG_TRY(
      call.client.send(net::Request::del(call.api + "/drive/v3/files/" + net::url_path_segment(file_id)).bearer(call.token)));
  if (!reply.is_success()) return AppError::network("Drive delete failed: " + reply.text());
  return ok_result();
}

Result<GdriveBackupFile> upload_drive_backup(const std::string& name, const std::string& content) {
  // A failed listing ends the upload before anything is written, since without it a second file of
  // the same name could appear.
  std::vector<GdriveBackupFile> all = LG_TRY(list_drive_backups(std::nullopt));
  std::vector<std::string> same;
  for (const auto& f : all) {
    if (f.name == name) same.push_back(f.id);
  }
  if (!same.empty()) {
    Call call = LG_TRY(prepare());
    // A media upload replaces only the content, so the file keeps its id, name and folder. The
    // front entry is the most recently modified match.
    net::Response reply = LG_TRY(call.client.send(
        net::Request::patch(call.api + "/upload/drive/v3/files/" + net::url_path_segment(same.front()) +
                            "?uploadType=media&fields=id,name,size,createdTime,modifiedTime")
            .bearer(call.token)
            .bytes(content, "application/octet-stream")));
    if (!reply.is_success()) return drive_api_error("update", reply.status, reply.text());
    DriveUploadResponse answer = LG_TRY(upload_answer(reply));
    // Older duplicates go only after the update has succeeded and its answer was decoded. A failed
    // delete is ignored because the new content is already stored.
    for (size_t i = 1; i < same.size(); ++i) (void)delete_drive_file(same[i]);
    return result_record(answer, name, content.size());
  }
  Call call = LG_TRY(prepare());
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
  // The same text must delimit the body and appear in the Content-Type header. At 1700000000
  // seconds it is ledgora_1700000000; a clock before 1970 counts as 0.
  const std::string boundary = "ledgora_" + std::to_string(secs < 0 ? 0 : secs);
  net::Response reply = LG_TRY(call.client.send(
      net::Request::post(call.api + "/upload/drive/v3/files?uploadType=multipart&fields=id,name,size,createdTime")
          .bearer(call.token)
          .bytes(multipart_body(boundary, name, content), "multipart/related; boundary=" + boundary)));
  if (!reply.is_success()) {
    return AppError::network("Drive upload failed (" + reply.status_text() + "): " + reply.text());
  }
  DriveUploadResponse answer = LG_TRY(upload_answer(reply));
  return result_record(answer, name, content.size());
}

// With alt=media Drive answers with the file's content instead of its JSON metadata.
Result<std::string> download_drive_file(const std::string& file_id) {
  Call call = LG_TRY(prepare());
  net::Response reply = LG_TRY(call.client.send(
      net::Request::get(call.api + "/drive/v3/files/" + net::url_path_segment(file_id) + "?alt=media").bearer(call.token)));
  if (!reply.is_success()) return AppError::network("Drive download failed: " + reply.text());
  return reply.bytes();
}

// Returns how many deletes succeeded; a failed one is skipped and the loop goes on. An id that
// matches no listed file protects nothing, so every listed file would be tried.
Result<int64_t> prune_drive_backups(const std::string& company_id, const std::string& kept_file_id) {
  std::vector<GdriveBackupFile> files = LG_TRY(list_drive_backups(company_id));
  int64_t deleted = 0;
  for (const auto& f : files) {
    if (f.id == kept_file_id) continue;
    if (delete_drive_file(f.id).ok()) ++deleted;
  }
  return deleted;
}

}  // namespace ledgora::gdrive
