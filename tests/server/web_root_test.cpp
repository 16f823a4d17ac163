// The page's folder as the server serves it, on real files in a scratch
// folder: which files it answers and with which type, the gzipped twins by
// Accept-Encoding, the ETag and Last-Modified with their 304s, and how long
// a browser may keep each file.
#include "server/web_root.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "support/scratch_dir.h"

namespace hb::server {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// 31536000 seconds is 365 days of 86400. The tests compare the header with this text as a whole,
// so a change in order or spacing fails them too.
constexpr const char* kImmutable = "public, max-age=31536000, immutable";

// Returns the first header whose name matches exactly, case included. A missing header and an
// empty one both give "", so an expectation of "" holds for either.
std::string HeaderOf(const HttpResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "";
}

// A response carries its bytes in one of two places: sharedBody when it is set, otherwise body,
// where the 404's JSON stands. Tests that compare bytes go through here so that they need not know
// which one was used.
std::string BodyOf(const HttpResponse& response) {
  return response.sharedBody ? *response.sharedBody : response.body;
}

class WebRootTest : public ::testing::Test {
 protected:
  // gtest runs this before each test on a new fixture object, so a test may rewrite or re-date
  // files without touching the next one. Each twin meant to be sent is written after its plain
  // file, because a twin older than its file is passed over.
  void SetUp() override {
    web_ = scratch_.Path() + "/page";
    Write("index.html", "<!doctype html><title>page</title>");
    Write("index.html.gz", "gzipped index");
    Write("hatakebuster.js", "var game;");
    Write("hatakebuster.js.gz", "gzipped game");
    // The length is given because the literal starts with a zero byte: built from the pointer
    // alone, the string would end there and be empty.
    Write("hatakebuster.wasm", std::string("\0asm", 4));
    Write("hatakebuster.wasm.gz", "gzipped wasm");
    Write("hatakebuster.data", "data");
    Write("sw.js", "self.addEventListener('fetch', () => {});");
    Write("manifest.webmanifest", "{}");
    Write("icons/icon-192.png", "\x89PNG");
    // Eight hex digits here and ten in the next name are enough to count as a hash; the three of
    // index.abc.js are not.
    Write("hatakebuster.0123abcd.wasm", "hashed wasm");
    Write("online_page.5e6f7a8b9c.js", "hashed script");
    Write("index.abc.js", "three hex digits are no hash");
    // This and the JSON file below stand for build leftovers lying beside the page. They exist
    // inside the folder, so their 404 shows that being there is not enough to be served.
    Write("CMakeCache.txt", "CMAKE_CXX_COMPILER=/usr/bin/c++");
    Write("compile_commands.json", "[]");
    // The ending is one that is served elsewhere, which leaves the leading dot as the reason for
    // the 404.
    Write(".hidden.js", "hidden");
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // any request. The word "outside" in them is what the first test searches the answers for.
    std::ofstream(scratch_.Path() + "/outside.js") << "outside the root";
    fs::create_directory(scratch_.Path() + "/secrets");
    std::ofstream(scratch_.Path() + "/secrets/key.js") << "secret";
    // A linked folder and, on the next line, a linked file: both paths look as if they lie below
    // the root but lead out of it, and both must give 404.
    fs::create_directory_symlink(scratch_.Path() + "/secrets", web_ + "/linked");
    fs::create_symlink(scratch_.Path() + "/outside.js", web_ + "/out.js");
    // A gzipped twin older than its file: of the file before it was rebuilt.
    Write("hatakebuster.data.gz", "stale gzipped data");
    // Writing a file sets its time to now, so the times are set after both writes. The twin gets a
    // time 700000000 seconds before its file's, far beyond any rounding of file times.
    SetTime("hatakebuster.data.gz", 1000000000);
    SetTime("hatakebuster.data", 1700000000);
    root_ = std::make_unique<WebRoot>(web_);
  }

  // Replaces the file if it is there already, which the 304 test uses to play a rebuild. The first
  // call also makes the page folder itself, as the parent of index.html.
  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(web_ + "/" + name).parent_path());
    std::ofstream(web_ + "/" + name, std::ios::binary) << bytes;
  }
  // Sets the access and the modification time alike, in whole seconds. The ASSERT leaves only this
  // function, so after a failure the calling test still goes on.
  void SetTime(const std::string& name, std::time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (web_ + "/" + name).c_str(), times, 0), 0);
  }

  // Asks as the server's route does: the target as sent, its path decoded,
  // what follows /web/ handed over.
  HttpResponse Get(const std::string& target,
                   std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpRequest request;
    request.method = "GET";
    // The target stays undecoded and keeps its query. /web/%69ndex.html and /web/index.html decode
    // to the same path yet get 404 and 200, so this raw form is what tells them apart.
    request.target = target;
    request.headers = std::move(headers);
    HttpResponse response;
    std::string path;
    // Without a '?', find gives npos and substr takes the whole target. The query is cut off
    // before decoding, so an encoded %3F would stay part of the path.
    if (!PercentDecode(target.substr(0, target.find('?')), false, path) ||
        !path.starts_with("/web/")) {
      ADD_FAILURE() << "not below /web/: " << target;
      return response;
    }
    // "/web/" is five characters long, so "/web/sw.js" hands over "sw.js" and "/web/" hands over
    // an empty path, which is answered with index.html.
    root_->Serve(request, path.substr(5), response);
    return response;
  }

  // Declared first and so destroyed last: the folder outlives root_, which serves from it.
  ScratchDir scratch_;
  std::string web_;
  std::unique_ptr<WebRoot> root_;
};

TEST_F(WebRootTest, OnlyThePagesFilesAreServedWithTheirTypes) {
  const struct {
    const char* target;
    int status;
    const char* type;  // of a 200
    const char* body;  // of a 200
  } cases[] = {
      {"/web/", 200, "text/html; charset=utf-8", "<!doctype html><title>page</title>"},
      {"/web/index.html", 200, "text/html; charset=utf-8", nullptr},
      {"/web/index.html?replay=/api/v1/runs/1/replay", 200, "text/html; charset=utf-8", nullptr},
      {"/web/hatakebuster.js", 200, "text/javascript; charset=utf-8", "var game;"},
      {"/web/sw.js", 200, "text/javascript; charset=utf-8", nullptr},
      {"/web/hatakebuster.wasm", 200, "application/wasm", nullptr},
      {"/web/hatakebuster.data", 200, "application/octet-stream", "data"},
      {"/web/manifest.webmanifest", 200, "application/manifest+json", "{}"},
      {"/web/icons/icon-192.png", 200, "image/png", "\x89PNG"},
      {"/web/CMakeCache.txt", 404, nullptr, nullptr},
      {"/web/compile_commands.json", 404, nullptr, nullptr},
      {"/web/hatakebuster.wasm.gz", 404, nullptr, nullptr},
      {"/web/.hidden.js", 404, nullptr, nullptr},
      {"/web/%2ehidden.js", 404, nullptr, nullptr},
      {"/web/../outside.js", 404, nullptr, nullptr},
      {"/web/icons/../../outside.js", 404, nullptr, nullptr},
      {"/web/%2e%2e/outside.js", 404, nullptr, nullptr},
      {"/web/%2e%2e%2foutside.js", 404, nullptr, nullptr},
      {"/web/icons%2Ficon-192.png", 404, nullptr, nullptr},
      {"/web/icons%2ficon-192.png", 404, nullptr, nullptr},
      {"/web/%69ndex.html", 404, nullptr, nullptr},
      {"/web/out.js", 404, nullptr, nullptr},
      {"/web/linked/key.js", 404, nullptr, nullptr},
      {"/web//index.html", 404, nullptr, nullptr},
      {"/web/icons\\icon-192.png", 404, nullptr, nullptr},
      {"/web/missing.js", 404, nullptr, nullptr},
      {"/web/icons", 404, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpResponse response = Get(c.target);
    EXPECT_EQ(response.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(response.contentType, c.type);
      // These requests send no Accept-Encoding, so even the files with a fresh twin must come
      // plain.
      EXPECT_EQ(HeaderOf(response, "Content-Encoding"), "");
      EXPECT_FALSE(HeaderOf(response, "Content-Security-Policy").empty());
    } else {
      EXPECT_EQ(response.body, R"({"error":"not found"})");
      EXPECT_FALSE(response.sharedBody);
    }
    // A null body means the row checks only status, type and headers.
    if (c.body != nullptr) {
      EXPECT_EQ(BodyOf(response), c.body);
    }
    EXPECT_EQ(BodyOf(response).find("outside"), std::string::npos);
    EXPECT_EQ(BodyOf(response).find("secret"), std::string::npos);
  }
}

TEST_F(WebRootTest, TheGzippedTwinGoesToABrowserThatAcceptsIt) {
  // The rows fix how the header is read: coding names match in any case but only as whole words,
  // so "GZIP" counts and "gzipper" does not. A weight of zero refuses, and a refusal of gzip by
  // name outweighs "*".
  const struct {
    const char* target;
    const char* acceptEncoding;  // nullptr: no header
    const char* twin;            // the gzipped twin's bytes when it is sent
  } cases[] = {
      {"/web/hatakebuster.wasm", "gzip, deflate, br", "gzipped wasm"},
      {"/web/hatakebuster.wasm", "br;q=1.0, GZIP;q=0.5", "gzipped wasm"},
      {"/web/hatakebuster.wasm", "x-gzip", "gzipped wasm"},
      {"/web/hatakebuster.wasm", "*", "gzipped wasm"},
      {"/web/hatakebuster.js", "deflate,gzip", "gzipped game"},
      {"/web/", "gzip", "gzipped index"},
      {"/web/hatakebuster.wasm", nullptr, nullptr},
      {"/web/hatakebuster.wasm", "identity", nullptr},
      {"/web/hatakebuster.wasm", "br, deflate", nullptr},
      {"/web/hatakebuster.wasm", "gzip;q=0", nullptr},
      {"/web/hatakebuster.wasm", "gzip;q=0.000, br", nullptr},
      {"/web/hatakebuster.wasm", "*, gzip;q=0", nullptr},
      {"/web/hatakebuster.wasm", "gzipper", nullptr},
      // No twin, and a twin older than its file: the file itself.
      {"/web/manifest.webmanifest", "gzip", nullptr},
      {"/web/hatakebuster.data", "gzip", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + (c.acceptEncoding ? c.acceptEncoding : "(none)"));
    std::vector<std::pair<std::string, std::string>> headers;
    // Header names are put in lower case here, as in the other requests of these tests.
    if (c.acceptEncoding != nullptr) headers.emplace_back("accept-encoding", c.acceptEncoding);
    const HttpResponse response = Get(c.target, headers);
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(HeaderOf(response, "Content-Encoding"), c.twin != nullptr ? "gzip" : "");
    // Expected even when the plain file is sent or no twin exists, so that a cache keeps answers
    // to different Accept-Encoding values apart.
    EXPECT_EQ(HeaderOf(response, "Vary"), "Accept-Encoding");
    // Without a twin in the row, the expected bytes come from a second request that sends no
    // Accept-Encoding.
    EXPECT_EQ(BodyOf(response), c.twin != nullptr ? c.twin : BodyOf(Get(c.target)));
    EXPECT_EQ(BodyOf(response).find("stale"), std::string::npos);
  }
}

TEST_F(WebRootTest, AFileTheBrowserHoldsIsAnswered304) {
  const std::vector<std::pair<std::string, std::string>> gzip = {{"accept-encoding", "gzip"}};
  const HttpResponse plain = Get("/web/hatakebuster.wasm");
  const HttpResponse packed = Get("/web/hatakebuster.wasm", gzip);
  const std::string tag = HeaderOf(plain, "ETag");
  const std::string packedTag = HeaderOf(packed, "ETag");
  // 34 characters are the two quotes and 32 between them.
  ASSERT_EQ(tag.size(), 34u) << tag;
  EXPECT_EQ(tag.front(), '"');
  EXPECT_NE(tag, packedTag);  // each coding is a representation of its own
  // The same bytes, the same tag.
  EXPECT_EQ(HeaderOf(Get("/web/hatakebuster.wasm"), "ETag"), tag);
  // Pins the file to a known second, 1700000000, so that the date below can be written out. The
  // rows then try that second, a later date and one second earlier; only the last of these, and
  // dates in another form, bring the file again.
  SetTime("index.html", 1700000000);
  const std::string modified = HeaderOf(Get("/web/index.html"), "Last-Modified");
  EXPECT_EQ(modified, "Tue, 14 Nov 2023 22:13:20 GMT");

  const struct {
    const char* target;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  } cases[] = {
      {"/web/hatakebuster.wasm", {{"if-none-match", tag}}, 304},
      {"/web/hatakebuster.wasm", {{"if-none-match", "W/" + tag}}, 304},
      {"/web/hatakebuster.wasm", {{"if-none-match", "\"other\", " + tag}}, 304},
      {"/web/hatakebuster.wasm", {{"if-none-match", "*"}}, 304},
      {"/web/hatakebuster.wasm", {{"if-none-match", "\"other\""}}, 200},
      // The plain file's tag for the gzipped twin, and the other way round.
      {"/web/hatakebuster.wasm", {{"if-none-match", tag}, {"accept-encoding", "gzip"}}, 200},
      {"/web/hatakebuster.wasm", {{"if-none-match", packedTag}, {"accept-encoding", "gzip"}}, 304},
      {"/web/hatakebuster.wasm", {{"if-none-match", packedTag}}, 200},
      {"/web/index.html", {{"if-modified-since", modified}}, 304},
      {"/web/index.html", {{"if-modified-since", "Wed, 15 Nov 2023 00:00:00 GMT"}}, 304},
      {"/web/index.html", {{"if-modified-since", "Tue, 14 Nov 2023 22:13:19 GMT"}}, 200},
      {"/web/index.html", {{"if-modified-since", "Tuesday, 14-Nov-23 22:13:20 GMT"}}, 200},
      {"/web/index.html", {{"if-modified-since", "Tue, 14 Nov 2023 22:13:2x GMT"}}, 200},
      {"/web/index.html", {{"if-modified-since", "yesterday"}}, 200},
      // If-None-Match decides when both are sent.
      {"/web/index.html", {{"if-none-match", "\"other\""}, {"if-modified-since", modified}}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.headers.front().first + ": " +
                 c.headers.front().second);
    const HttpResponse response = Get(c.target, c.headers);
    EXPECT_EQ(response.status, c.status);
    if (c.status == 304) {
      // A 304 has neither bytes nor a type, but it repeats the tag and the caching rule for the
      // copy the browser holds.
      EXPECT_FALSE(response.sharedBody);
      EXPECT_TRUE(response.body.empty());
      EXPECT_TRUE(response.contentType.empty());
      EXPECT_FALSE(HeaderOf(response, "ETag").empty());
      EXPECT_FALSE(HeaderOf(response, "Cache-Control").empty());
    }
  }

  // A file changed under the server has a new tag, and the old one is no
  // longer answered 304.
  Write("hatakebuster.wasm", "a new build");
  // Both files were written moments ago and might share a file time; an old date settles that the
  // twin is behind.
  SetTime("hatakebuster.wasm.gz", 1000000000);  // its twin is now stale
  const HttpResponse changed = Get("/web/hatakebuster.wasm", {{"if-none-match", tag}});
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(BodyOf(changed), "a new build");
  EXPECT_NE(HeaderOf(changed, "ETag"), tag);
  EXPECT_EQ(BodyOf(Get("/web/hatakebuster.wasm", gzip)), "a new build");
}

TEST_F(WebRootTest, FilesNamedByTheirHashAreKeptAYearTheOthersAskedAgain) {
  const struct {
    const char* target;
    const char* cacheControl;
  } cases[] = {
      {"/web/hatakebuster.0123abcd.wasm", kImmutable},
      {"/web/online_page.5e6f7a8b9c.js", kImmutable},
      {"/web/index.abc.js", "no-cache"},
      {"/web/", "no-cache"},
      {"/web/index.html", "no-cache"},
      {"/web/sw.js", "no-cache"},
      {"/web/hatakebuster.wasm", "no-cache"},
      {"/web/manifest.webmanifest", "no-cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpResponse response = Get(c.target);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(HeaderOf(response, "Cache-Control"), c.cacheControl);
  }
  // Hashed looks at the name alone, so none of these need exist. The rows fix the bounds: 8 to 64
  // lower-case hex digits pass, 7 and 65 do not. The digits must be the last but one dotted part
  // of the file's own name, with something before them.
  const struct {
    const char* name;
    bool hashed;
  } names[] = {
      {"hatakebuster.0123abcd.wasm", true},
      {"icons/icon.ffffffffffffffff.png", true},
      {"a.0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.js", true},
      {"a.0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0.js", false},
      {"hatakebuster.0123abc.wasm", false},   // seven digits
      {"hatakebuster.0123ABCD.wasm", false},  // upper case
      {"hatakebuster.0123abcg.wasm", false},  // not hex
      {"0123abcd.wasm", false},               // no stem
      {".0123abcd.wasm", false},              // no stem
      {"hatakebuster.wasm", false},
      {"0123abcd.0123abcd.0123abcd", true},     // the last but one counts
      {"0123abcd.0123abcd/index.html", false},  // a folder's name does not
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(WebRoot::Hashed(n.name), n.hashed);
  }
}

// The constructor itself must throw, before any request. The message has to name the --web-root
// option, and an exception not derived from std::runtime_error would miss the catch and fail the
// test.
TEST(WebRootStart, AFolderThatIsNotThereIsRefusedInOneLine) {
  ScratchDir scratch;
  try {
    WebRoot root(scratch.Path() + "/no-such-page");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("--web-root"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace hb::server
