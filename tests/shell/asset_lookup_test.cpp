// Which embedded file answers a request path, and content types.
#include "shell/asset_lookup.h"

#include <gtest/gtest.h>

#include <set>

namespace ledgora::shell {
namespace {

const std::set<std::string, std::less<>> kFiles = {
    "index.html", "assets/index-BW43EIGQ.css", "assets/app.js", "about.html", "docs/index.html",
    "sample-dishes/garlic naan.jpg", "tessdata/eng.traineddata.gz",
};

std::string resolve(std::string_view path) {
  auto key = resolve_asset_path(path, [](std::string_view p) { return kFiles.count(p) > 0; });
  return key ? *key : "<404>";
}

TEST(AssetLookup, PathsToFiles) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/app/parties", "index.html"},               // a route of the page
      {"/app/parties/", "index.html"},              // one trailing slash removed
      {"/app/sales/1b2c", "index.html"},
      {"/assets/index-BW43EIGQ.css", "assets/index-BW43EIGQ.css"},
      {"/assets/index-BW43EIGQ.css/", "assets/index-BW43EIGQ.css"},
      {"/assets/missing.js", "<404>"},              // with an extension: not the page
      {"/assets/app.js.map", "<404>"},
      {"/about", "about.html"},                     // path + ".html"
      {"/docs", "docs/index.html"},                 // path + "/index.html"
      {"/docs/", "docs/index.html"},
      {"/assets/app%2Ejs", "assets/app.js"},        // escapes decoded
      {"/sample-dishes/garlic%20naan.jpg", "sample-dishes/garlic naan.jpg"},
      {"/sample-dishes/garlic+naan.jpg", "<404>"},  // "+" is not a space in a path
      {"/assets/%zz.js", "<404>"},                  // malformed escape
      {"/assets/app.js%", "<404>"},
      {"/index.html%00", "<404>"},                  // NUL
      {"/tessdata/eng.traineddata.gz", "tessdata/eng.traineddata.gz"},
      {"/v1.2/route", "index.html"},                // the dot is not in the last segment
      {"/../index.html", "<404>"},                  // no folder walking, just no such key
  };
  for (const Case& c : cases) EXPECT_EQ(resolve(c.path), c.want) << c.path;
}

TEST(AssetLookup, DecodePercent) {
  EXPECT_EQ(decode_percent("a%41%6a%2F"), "aAj/");
  EXPECT_EQ(decode_percent("%e2%82%b9"), "\xe2\x82\xb9");  // the rupee sign
  EXPECT_EQ(decode_percent("100%"), std::nullopt);
  EXPECT_EQ(decode_percent("%4"), std::nullopt);
  EXPECT_EQ(decode_percent("%g1"), std::nullopt);
  EXPECT_EQ(decode_percent("%00"), std::nullopt);
  EXPECT_EQ(decode_percent(""), "");
}

TEST(AssetLookup, ContentTypes) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/index-DO3t3m0G.js", "text/javascript; charset=utf-8"},
      {"assets/pdf.worker.min-yatZIOMy.mjs", "text/javascript; charset=utf-8"},
      {"assets/index-BW43EIGQ.css", "text/css; charset=utf-8"},
      {"logo.svg", "image/svg+xml"},
      {"sample-dishes/dal-tadka.jpg", "image/jpeg"},
      {"photo.JPEG", "image/jpeg"},
      {"icon.png", "image/png"},
      {"fonts/dm.woff2", "font/woff2"},
      {"fonts/dm.woff", "font/woff"},
      {"tesseract-core.wasm", "application/wasm"},
      {"manifest.json", "application/json"},
      {"eng.traineddata", "application/octet-stream"},
      {"eng.traineddata.gz", "application/octet-stream"},
      {"LICENSE", "application/octet-stream"},
      {"archive.v1/readme", "application/octet-stream"},  // a dot in a folder name only
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace ledgora::shell
