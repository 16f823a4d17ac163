#include "online/web_client.h"

#include <emscripten.h>

#include <cstdio>
#include <utility>

// The page's side of each step (web/online.js, in the game's module).
// clang-format off
EM_JS(void, hb_online_start, (const char* url, const char* name, const char* folder), {
  hbOnlineStart(UTF8ToString(url), UTF8ToString(name), UTF8ToString(folder));
});
EM_JS(int, hb_online_started, (), { return hbOnline.start.done ? 1 : 0; });
// The ticket's seed, or -1 with why the game plays offline in `why`.
EM_JS(double, hb_online_seed, (char* why, int size), {
  if (hbOnline.start.error) {
    stringToUTF8(hbOnline.start.error, why, size);
    return -1;
  }
  return hbOnline.start.seed;
});
// `began`: when the round's end began to hand the run over (performance.now()).
EM_JS(int, hb_online_submit, (int round, int score, const char* text, int size, double began), {
  return hbOnlineSubmit(round, score, UTF8ToString(text, size), began) ? 1 : 0;
});
EM_JS(void, hb_online_lose, (), { hbOnlineLose(); });
EM_JS(int, hb_online_status, (char* reason, int size), {
  stringToUTF8(hbOnline.status.reason, reason, size);
  return hbOnline.status.kind;
});
EM_JS(double, hb_online_rank, (), { return hbOnline.status.rank; });
EM_JS(int, hb_online_busy, (), { return hbOnlineBusy() ? 1 : 0; });
EM_JS(void, hb_online_stop, (), { hbOnlineStop(); });
// clang-format on

namespace hb {
namespace {

// The most a session's recording may take: the server takes no more.
constexpr long kMostReplayBytes = 1 << 20;

class WebClient final : public OnlineClient {
 public:
  WebClient(std::string url, std::string name, std::string dataDir)
      : url_(std::move(url)), name_(std::move(name)), dataDir_(std::move(dataDir)) {
    while (!url_.empty() && url_.back() == '/') url_.pop_back();
  }
  ~WebClient() override {
    Finish();
    if (stream_ != nullptr) std::fclose(stream_);
  }

  bool StartSession(std::uint32_t& seed) override {
    // Before frame 0 the game may wait: the browser goes on meanwhile, and
    // each request gives up after 10 s.
    hb_online_start(url_.c_str(), name_.c_str(), dataDir_.c_str());
    while (hb_online_started() == 0) emscripten_sleep(10);
    char why[512] = {};
    const double ticketSeed = hb_online_seed(why, sizeof why);
    if (ticketSeed < 0) {
      std::fprintf(stderr, "hatakebuster: %s: %s: playing offline\n", url_.c_str(), why);
      return false;
    }
    seed = static_cast<std::uint32_t>(ticketSeed);
    // The room a round's recording is written into, made once: a round's end
    // allocates nothing.
    buffer_ = std::make_unique<char[]>(kMostReplayBytes);
    stream_ = fmemopen(buffer_.get(), kMostReplayBytes, "w");
    if (stream_ == nullptr) {
      std::fprintf(stderr, "hatakebuster: %s: no room for the recording: playing offline\n",
                   url_.c_str());
      return false;
    }
    started_ = true;
    return true;
  }

  void SubmitRound(std::int32_t round, std::int32_t score, const Replay& session) override {
    if (!started_ || finished_ || hb_online_busy() != 0) {
      return;  // the last round is still on its way; this one is not sent
    }
    const double began = emscripten_get_now();
    std::rewind(stream_);
    std::clearerr(stream_);
    WriteReplay(stream_, session);
    std::fflush(stream_);
    const long size = std::ftell(stream_);
    if (std::ferror(stream_) || size <= 0 || size >= kMostReplayBytes - 1) {
      std::fprintf(stderr,
                   "hatakebuster: %s: round %d was not sent: the session's recording is over "
                   "1 MB\n",
                   url_.c_str(), static_cast<int>(round));
      hb_online_lose();
      return;
    }
    hb_online_submit(round, score, buffer_.get(), static_cast<int>(size), began);
  }

  void ReadStatus(OnlineStatus& status) override {
    status.kind =
        static_cast<OnlineStatus::Kind>(hb_online_status(status.reason, sizeof status.reason));
    status.rank = static_cast<std::int64_t>(hb_online_rank());
  }

  void Finish() override {
    if (!started_ || finished_) return;
    finished_ = true;
    const double until = emscripten_get_now() + 5000;
    while (hb_online_busy() != 0 && emscripten_get_now() < until) emscripten_sleep(50);
    if (hb_online_busy() != 0) {
      std::fprintf(stderr,
                   "hatakebuster: %s: the last round was not sent: the server did not answer "
                   "within 5 s\n",
                   url_.c_str());
    }
    hb_online_stop();
  }

 private:
  std::string url_, name_, dataDir_;
  std::unique_ptr<char[]> buffer_;
  std::FILE* stream_ = nullptr;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<OnlineClient> CreateWebClient(const std::string& url, const std::string& name,
                                              const std::string& dataDir) {
  return std::make_unique<WebClient>(url, name, dataDir);
}

}  // namespace hb
