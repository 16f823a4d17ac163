#include "online/curl_client.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "system/files.h"

namespace hb {
namespace {

// The token file, beside the saved files: "URL NAME TOKEN" on one line.
constexpr const char* kTokenFileName = "online-token";

struct Answer {
  long status = 0;  // 0: no answer
  std::string body;
  std::string error;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  if (body->size() + size * count > (1 << 20)) return 0;
  body->append(data, size * count);
  return size * count;
}

// A field of a flat JSON answer: the string or the text after "name": up to , or }.
std::string Field(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  std::size_t at = json.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  while (at < json.size() && (json[at] == ' ' || json[at] == '\t' || json[at] == '\n')) ++at;
  if (at < json.size() && json[at] == '"') {
    const std::size_t end = json.find('"', at + 1);
    return end == std::string::npos ? "" : json.substr(at + 1, end - at - 1);
  }
  const std::size_t end = json.find_first_of(",}", at);
  return json.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

class CurlClient final : public OnlineClient {
 public:
  CurlClient(std::string url, std::string name, std::string dataDir)
      : url_(std::move(url)), name_(std::move(name)), dataDir_(std::move(dataDir)) {
    while (!url_.empty() && url_.back() == '/') url_.pop_back();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Room for a long session, so that a round's end copies without allocating.
    pending_.events.reserve(1 << 16);
    pending_.checks.reserve(1 << 14);
  }
  ~CurlClient() override {
    Finish();
    curl_global_cleanup();
  }

  bool StartSession(std::uint32_t& seed) override {
    // What an interrupted write of the token left beside it goes once, at
    // the start, as the saved files' leftovers do.
    RemoveLeftovers(dataDir_.c_str(), kTokenFileName);
    if (!LoadToken() && !Register()) return Offline();
    Answer answer = Call("POST", "/api/v1/tickets", "{}", 10);
    if (answer.status == 401 && Register()) answer = Call("POST", "/api/v1/tickets", "{}", 10);
    if (answer.status != 201) return Offline(Describe(answer));
    ticket_ = Field(answer.body, "ticket");
    const std::string seedText = Field(answer.body, "seed");
    if (ticket_.empty() || seedText.empty()) return Offline("the server's ticket is malformed");
    seed = static_cast<std::uint32_t>(std::strtoul(seedText.c_str(), nullptr, 10));
    thread_ = std::thread([this] { Work(); });
    return true;
  }

  void SubmitRound(std::int32_t round, std::int32_t score, const Replay& session) override {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || hasPending_ || sending_) {
      return;  // the last round is still on its way; this one is not sent
    }
    // Within the room reserved: no allocation for a session of up to four
    // and a half hours.
    pending_.rules = session.rules;
    pending_.seed = session.seed;
    pending_.end = session.end;
    pending_.events.assign(session.events.begin(), session.events.end());
    pending_.checks.assign(session.checks.begin(), session.checks.end());
    round_ = round;
    score_ = score;
    hasPending_ = true;
    status_ = OnlineStatus{};
    status_.kind = OnlineStatus::Kind::Sending;
    lock.unlock();
    wake_.notify_one();
  }

  void ReadStatus(OnlineStatus& status) override {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) status = status_;
  }

  void Finish() override {
    if (!thread_.joinable()) return;
    {
      std::unique_lock lock(mutex_);
      const bool idle = idle_.wait_for(lock, std::chrono::seconds(5),
                                       [this] { return !hasPending_ && !sending_; });
      if (!idle) {
        std::fprintf(stderr,
                     "hatakebuster: %s: the last round was not sent: the server did not answer "
                     "within 5 s\n",
                     url_.c_str());
      }
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  bool Offline(const std::string& why = "") {
    std::fprintf(stderr, "hatakebuster: %s: %s: playing offline\n", url_.c_str(),
                 why.empty() ? lastError_.c_str() : why.c_str());
    return false;
  }

  static std::string Describe(const Answer& answer) {
    if (answer.status == 0) return "the server cannot be reached (" + answer.error + ")";
    const std::string error = Field(answer.body, "error");
    return "the server answered " + std::to_string(answer.status) +
           (error.empty() ? "" : " (" + error + ")");
  }

  std::string TokenPath() const { return JoinFolder(dataDir_, kTokenFileName); }

  bool LoadToken() {
    std::FILE* file = OpenFile(TokenPath().c_str(), "r");
    if (file == nullptr) return false;
    char buffer[2048];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[n] = '\0';
    const std::string line(buffer);
    // The token kept is for this server and this name only.
    const std::string prefix = url_ + " " + name_ + " ";
    if (line.rfind(prefix, 0) != 0) return false;
    token_ = line.substr(prefix.size(), 64);
    return token_.size() == 64;
  }

  bool Register() {
    const Answer answer =
        Call("POST", "/api/v1/players", "{\"name\":" + JsonString(name_) + "}", 10);
    if (answer.status == 409) {
      lastError_ = "the name " + name_ + " is taken, and this machine holds no token for it";
      return false;
    }
    if (answer.status != 201) {
      lastError_ = Describe(answer);
      return false;
    }
    token_ = Field(answer.body, "token");
    if (token_.size() != 64) {
      lastError_ = "the server's token is malformed";
      return false;
    }
    // Written whole, for this user's eyes only.
    const std::string line = url_ + " " + name_ + " " + token_ + "\n";
    const ReplaceResult kept =
        ReplaceWholeFile(TokenPath().c_str(), line.data(), line.size(), FileAccess::OwnerOnly);
    if (kept.cause != nullptr) {
      std::fprintf(stderr, "hatakebuster: %s: the online token was not kept: %s%s%s\n",
                   TokenPath().c_str(), kept.cause, kept.error != 0 ? ": " : "",
                   kept.error != 0 ? std::strerror(kept.error) : "");
    }
    return true;
  }

  Answer Call(const char* method, const std::string& path, const std::string& body,
              long timeoutSeconds) {
    Answer answer;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
      answer.error = "no libcurl handle";
      return answer;
    }
    char error[CURL_ERROR_SIZE] = {};
    const std::string address = url_ + path;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    const std::string authorization = "Authorization: Bearer " + token_;
    if (!token_.empty()) headers = curl_slist_append(headers, authorization.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    // Stops a transfer under way when the game ends.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop_);
    curl_easy_setopt(
        curl, CURLOPT_XFERINFOFUNCTION,
        +[](void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
          return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0;
        });
    if (std::strcmp(method, "POST") == 0) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (curl_easy_perform(curl) == CURLE_OK) {
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else {
      answer.error = error;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
  }

  // The sending thread: one round at a time, then its verdict.
  void Work() {
    for (;;) {
      std::int32_t round = 0;
      std::int32_t score = 0;
      std::string text;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || hasPending_; });
        if (stop_ && !hasPending_) return;
        round = round_;
        score = score_;
        text = ReplayText(pending_);
        hasPending_ = false;
        sending_ = true;
      }
      const OnlineStatus result = Send(round, score, text);
      std::lock_guard lock(mutex_);
      status_ = result;
    }
  }

  OnlineStatus Send(std::int32_t round, std::int32_t score, const std::string& replay) {
    OnlineStatus status;
    status.kind = OnlineStatus::Kind::Offline;
    const std::string body = "{\"ticket\":" + ticket_ + ",\"round\":" + std::to_string(round) +
                             ",\"score\":" + std::to_string(score) +
                             ",\"replay\":" + JsonString(replay) + "}";
    const Answer sent = Call("POST", "/api/v1/runs", body, 30);
    {
      // Sent (or lost): the end of the game need not wait for the verdict.
      std::lock_guard lock(mutex_);
      sending_ = false;
    }
    idle_.notify_all();
    if (sent.status != 202) {
      if (stop_) return status;  // cut off at the game's end, which has said so
      std::fprintf(stderr, "hatakebuster: %s: round %d was not sent: %s\n", url_.c_str(),
                   static_cast<int>(round), Describe(sent).c_str());
      return status;
    }
    const std::string run = Field(sent.body, "run");
    // The verdict comes within moments; asked for twice a second for 30 s.
    for (int i = 0; i < 60 && !stop_; ++i) {
      const Answer verdict = Call("GET", "/api/v1/runs/" + run, "", 10);
      const std::string state = Field(verdict.body, "state");
      if (state == "verified") {
        status.kind = OnlineStatus::Kind::Verified;
        status.rank = std::strtoll(Field(verdict.body, "rank").c_str(), nullptr, 10);
        return status;
      }
      if (state == "rejected") {
        status.kind = OnlineStatus::Kind::Rejected;
        std::snprintf(status.reason, sizeof status.reason, "%s",
                      Field(verdict.body, "reason").c_str());
        return status;
      }
      std::unique_lock lock(mutex_);
      idle_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_.load(); });
    }
    return status;
  }

  std::string url_, name_, dataDir_, token_, ticket_, lastError_ = "no token";
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::atomic<bool> stop_{false};
  bool hasPending_ = false;
  bool sending_ = false;
  Replay pending_;
  std::int32_t round_ = 0;
  std::int32_t score_ = 0;
  OnlineStatus status_;
};

}  // namespace

std::unique_ptr<OnlineClient> CreateCurlClient(const std::string& url, const std::string& name,
                                               const std::string& dataDir) {
  return std::make_unique<CurlClient>(url, name, dataDir);
}

}  // namespace hb
