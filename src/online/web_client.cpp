#include "online/web_client.h"

#include <emscripten.h>

#include <cstdio>
#include <utility>

#include "online/protocol.h"

// The page's side (web/online.js, in the game's module): one request through
// fetch, whose answer comes back through hb_online_answered; a wait, which
// ends in hb_online_woken; and what the page and its tests see of the client
// (Module.hbOnline).
// clang-format off
EM_JS(void, hb_online_request, (int call, const char* method, const char* address,
                                const char* authorization, const char* body, int seconds), {
  hbOnlineRequest(call, UTF8ToString(method), UTF8ToString(address), UTF8ToString(authorization),
                  body ? UTF8ToString(body) : null, seconds);
});
EM_JS(void, hb_online_later, (int call, int ms), { hbOnlineLater(call, ms); });
EM_JS(void, hb_online_show_start, (const char* error, double seed, const char* ticket,
                                   int registrations), {
  hbOnlineShowStart(UTF8ToString(error), seed, UTF8ToString(ticket), registrations);
});
// `began`: when the round's end began to hand the run over (performance.now()).
EM_JS(void, hb_online_show_run, (int round, int score, double began), {
  hbOnlineShowRun(round, score, began);
});
EM_JS(void, hb_online_show_run_id, (double id), { hbOnline.lastRun.id = id; });
EM_JS(void, hb_online_show_status, (int kind, double rank, const char* reason, double best,
                                    double top), {
  hbOnline.status = { kind: kind, rank: rank, reason: UTF8ToString(reason), best: best, top: top };
});
// The run raced: its number, place and score.
EM_JS(void, hb_online_show_race, (double run, double rank, int score), {
  hbOnline.race = { run: run, rank: rank, score: score };
});
EM_JS(void, hb_online_stop, (), { hbOnlineStop(); });
// clang-format on

namespace hb {
namespace {

// The most a session's recording may take: the server takes no more.
constexpr long kMostReplayBytes = 1 << 20;

class WebClient;
WebClient* g_client = nullptr;  // the one the page's answers go to

class WebClient final : public OnlineClient, public OnlineTransport {
 public:
  WebClient(const std::string& url, const std::string& name, const std::string& dataDir)
      : protocol_(url, name, dataDir, "browser") {
    g_client = this;
  }
  ~WebClient() override {
    Finish();
    if (stream_ != nullptr) std::fclose(stream_);
    g_client = nullptr;
  }

  void ChooseDaily() override { protocol_.ChooseDaily(); }
  void ChooseRace(const std::string& run) override { protocol_.ChooseRace(run); }
  const RaceRun* Race() const override { return protocol_.Race(); }
  bool LinkCode(std::string& code) override { return protocol_.LinkCode(*this, code); }
  bool UseCode(const std::string& code, bool replace, std::string& name) override {
    return protocol_.UseCode(*this, code, replace, name);
  }

  bool StartSession(std::uint32_t& seed) override {
    const bool started = protocol_.StartSession(*this, seed);
    hb_online_show_start(started ? "" : protocol_.Why().c_str(), started ? seed : 0,
                         protocol_.Ticket().c_str(), protocol_.Registrations());
    if (!started) return false;
    if (const RaceRun* race = protocol_.Race()) {
      hb_online_show_race(static_cast<double>(race->run), static_cast<double>(race->rank),
                          race->score);
    }
    // The room a round's recording is written into, made once: a round's end
    // allocates nothing.
    buffer_ = std::make_unique<char[]>(kMostReplayBytes);
    stream_ = fmemopen(buffer_.get(), kMostReplayBytes, "w");
    if (stream_ == nullptr) {
      std::fprintf(stderr, "hatakebuster: %s: no room for the recording: playing offline\n",
                   protocol_.Url().c_str());
      return false;
    }
    started_ = true;
    return true;
  }

  // Before frame 0 the game may wait: the browser goes on meanwhile, and
  // each request gives up after its time.
  OnlineAnswer Exchange(const OnlineRequest& request) override {
    Send(request);
    while (awaited_ != 0) emscripten_sleep(10);
    return std::move(answer_);
  }

  void SubmitRound(std::int32_t round, std::int32_t score, const Replay& session) override {
    if (!started_ || finished_ || sending_) {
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
                   protocol_.Url().c_str(), static_cast<int>(round));
      Show(OnlineStatus::Kind::Offline);
      return;
    }
    // The request is made after the frame, in a task of its own.
    sending_ = true;
    round_ = round;
    score_ = score;
    size_ = size;
    status_ = OnlineStatus{};
    status_.kind = OnlineStatus::Kind::Sending;
    hb_online_show_run(round, score, began);
    ShowStatus();
    awaited_ = ++calls_;
    hb_online_later(awaited_, 0);
  }

  void ReadStatus(OnlineStatus& status) override { status = status_; }

  void Finish() override {
    if (!started_ || finished_) return;
    finished_ = true;
    const double until = emscripten_get_now() + OnlineProtocol::kFinishSeconds * 1000;
    while (sending_ && emscripten_get_now() < until) emscripten_sleep(50);
    if (sending_) protocol_.SayUnsentAtEnd();
    protocol_.Stop();
    hb_online_stop();
  }

  // The page's answer to request `call`: the body, or why none came (status 0).
  void Answered(int call, int status) {
    if (call != awaited_) return;  // a run that another has taken over
    awaited_ = 0;
    answer_.status = status;
    answer_.body.clear();
    answer_.error.clear();
    (status == 0 ? answer_.error : answer_.body).swap(room_);
    if (!started_) return;  // the session's start, which waits for it
    const bool uploaded = protocol_.Uploading();
    const OnlineNext next = protocol_.Answered(answer_);
    if (uploaded) {
      sending_ = false;
      if (protocol_.RunId() != 0) hb_online_show_run_id(static_cast<double>(protocol_.RunId()));
    }
    Go(next);
  }

  // The end of a wait: the run's upload, or the verdict's next question.
  void Woken(int call) {
    if (call != awaited_) return;
    awaited_ = 0;
    if (sending_ && !protocol_.Uploading()) {
      Send(protocol_.SendRun(round_, score_, std::string(buffer_.get(), size_)));
    } else {
      Go(protocol_.Waited());
    }
  }

  // Room for an answer of `size` bytes, and its ending zero.
  char* Room(int size) {
    room_.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    return room_.data();
  }

 private:
  void Send(const OnlineRequest& request) {
    const std::string address = protocol_.Url() + request.path;
    awaited_ = ++calls_;
    const bool post = std::string(request.method) == "POST";
    hb_online_request(awaited_, request.method, address.c_str(), request.authorization.c_str(),
                      post ? request.body.c_str() : nullptr,
                      static_cast<int>(request.timeoutSeconds));
  }

  void Go(OnlineNext next) {
    switch (next) {
      case OnlineNext::Send:
        // The verdict shows while the best and top scores are asked for,
        // unless the next round has taken the screen over.
        if (!sending_) {
          status_ = protocol_.Status();
          ShowStatus();
        }
        Send(protocol_.Request());
        break;
      case OnlineNext::Wait:
        awaited_ = ++calls_;
        hb_online_later(awaited_, OnlineProtocol::kVerdictWaitMs);
        break;
      case OnlineNext::Done:
        status_ = protocol_.Status();
        ShowStatus();
        break;
    }
  }

  void Show(OnlineStatus::Kind kind) {
    status_ = OnlineStatus{};
    status_.kind = kind;
    ShowStatus();
  }
  void ShowStatus() {
    hb_online_show_status(static_cast<int>(status_.kind), static_cast<double>(status_.rank),
                          status_.reason, static_cast<double>(status_.best),
                          static_cast<double>(status_.top));
  }

  OnlineProtocol protocol_;
  int calls_ = 0;
  int awaited_ = 0;  // the request or wait whose end is awaited, 0 for none
  std::string room_;
  OnlineAnswer answer_;
  std::unique_ptr<char[]> buffer_;
  std::FILE* stream_ = nullptr;
  long size_ = 0;
  std::int32_t round_ = 0;
  std::int32_t score_ = 0;
  bool started_ = false;
  bool finished_ = false;
  bool sending_ = false;  // from a round's end until its upload is answered
  OnlineStatus status_;
};

}  // namespace

std::unique_ptr<OnlineClient> CreateWebClient(const std::string& url, const std::string& name,
                                              const std::string& dataDir) {
  return std::make_unique<WebClient>(url, name, dataDir);
}

}  // namespace hb

// Called by the page between frames.
extern "C" {
EMSCRIPTEN_KEEPALIVE char* hb_online_room(int size) {
  static char none[1] = {};
  return hb::g_client != nullptr ? hb::g_client->Room(size) : none;
}
EMSCRIPTEN_KEEPALIVE void hb_online_answered(int call, int status) {
  if (hb::g_client != nullptr) hb::g_client->Answered(call, status);
}
EMSCRIPTEN_KEEPALIVE void hb_online_woken(int call) {
  if (hb::g_client != nullptr) hb::g_client->Woken(call);
}
}
