/*
 * Sends finished rounds to a server over HTTP from a background thread, so the caller does not
 * wait on the network when a round ends. A successful StartSession starts the worker; SubmitRound
 * leaves one round in a single slot and wakes it; the worker sends the round, follows the
 * protocol's further requests and publishes a status that ReadStatus copies. The protocol object
 * decides what to ask and what an answer means, while the transport only carries requests. Finish
 * must run before destruction ends, since it stops and joins the worker.
 */
#include "online/curl_client.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "online/protocol.h"

namespace hb {
namespace {

// libcurl's write callback: returning fewer bytes than it was given makes the transfer fail. The
// body is held to 1 MiB (1048576 bytes): with 1048000 collected, a piece of 1000 would make
// 1049000, so 0 is returned and nothing is appended.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  if (body->size() + size * count > (1 << 20)) return 0;
  body->append(data, size * count);
  return size * count;
}

// One request through libcurl, which a stop cuts off.
class CurlTransport final : public OnlineTransport {
 public:
  CurlTransport(const std::string& url, const std::atomic<bool>& stop) : url_(url), stop_(stop) {}

  // Blocks until the transfer ends. An HTTP error such as 404 still counts as carried out, with
  // its status and body; only a failed transfer fills in the error text.
  OnlineAnswer Exchange(const OnlineRequest& request) override {
    OnlineAnswer answer;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
      answer.error = "no libcurl handle";
      return answer;
    }
    // Zeroed, so the text is an empty string if libcurl writes no message.
    char error[CURL_ERROR_SIZE] = {};
    const std::string address = url_ + request.path;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    const std::string authorization = "Authorization: " + request.authorization;
    if (!request.authorization.empty()) headers = curl_slist_append(headers, authorization.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, OnlineProtocol::kConnectSeconds);
    // Keeps libcurl from using signals for its timeouts, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    // Stops a transfer under way when the game ends.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop_);
    // The plus turns the lambda into a plain function pointer, which a variadic call needs. A
    // nonzero result makes curl_easy_perform give up with an error.
    curl_easy_setopt(
        curl, CURLOPT_XFERINFOFUNCTION,
        +[](void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
          return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
        });
    // Any other method goes out as libcurl's default, GET, without the body. libcurl does not copy
    // the POST data, so request.body must stay alive until the transfer is over.
    if (std::strcmp(request.method, "POST") == 0) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
    }
    if (curl_easy_perform(curl) == CURLE_OK) {
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else {
      answer.error = error;
    }
    // Only now, because the handle uses the list throughout the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
  }

 private:
  // Both are references, so what they refer to must outlive the transport.
  const std::string& url_;
  const std::atomic<bool>& stop_;
};

class CurlClient final : public OnlineClient {
 public:
  CurlClient(const std::string& url, const std::string& name, const std::string& dataDir)
      : protocol_(url, name, dataDir, "machine"), transport_(protocol_.Url(), stop_) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Room for a long session, so that a round's end copies without allocating.
    pending_.events.reserve(1 << 16);
    pending_.checks.reserve(1 << 14);
  }
  ~CurlClient() override {
    // The worker must be joined before libcurl's global state goes, and before thread_ is
    // destroyed, as destroying a joinable thread ends the program.
    Finish();
    curl_global_cleanup();
  }

  void ChooseDaily() override { protocol_.ChooseDaily(); }
  void ChooseRace(const std::string& run) override { protocol_.ChooseRace(run); }
  const RaceRun* Race() const override { return protocol_.Race(); }
  bool LinkCode(std::string& code) override { return protocol_.LinkCode(transport_, code); }
  bool UseCode(const std::string& code, bool replace, std::string& name) override {
    return protocol_.UseCode(transport_, code, replace, name);
  }

  bool StartSession(std::uint32_t& seed) override {
    if (!protocol_.StartSession(transport_, seed)) return false;
    // Assigning to a thread that is still joinable ends the program, so this must not succeed
    // twice without Finish between.
    thread_ = std::thread([this] { Work(); });
    return true;
  }

  void SubmitRound(std::int32_t round, std::int32_t score, const Replay& session) override {
    // Never waits for the worker: if the mutex is taken, the round is dropped just as when the
    // slot is full.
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
    // When the worker holds the mutex, the caller's status is left as it was.
    if (lock.owns_lock()) status = status_;
  }

  void Finish() override {
    // Makes a second call harmless, such as the destructor's after an explicit one, and covers a
    // session that never started.
    if (!thread_.joinable()) return;
    {
      std::unique_lock lock(mutex_);
      // Waits for the round to be sent, not for its verdict, and at most kFinishSeconds.
      const bool idle = idle_.wait_for(lock, std::chrono::seconds(OnlineProtocol::kFinishSeconds),
                                       [this] { return !hasPending_ && !sending_; });
      if (!idle) protocol_.SayUnsentAtEnd();
      stop_ = true;
      protocol_.Stop();
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  // The sending thread: one round at a time, then its verdict.
  void Work() {
    for (;;) {
      std::int32_t round = 0;
      std::int32_t score = 0;
      std::string text;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || hasPending_; });
        // A round still in the slot is taken even after a stop; the thread ends only once the slot
        // is empty.
        if (stop_ && !hasPending_) return;
        round = round_;
        score = score_;
        text = ReplayText(pending_);
        // Both flags change under one lock, so Finish never sees the round as neither pending nor
        // sending.
        hasPending_ = false;
        sending_ = true;
      }
      const OnlineAnswer sent = transport_.Exchange(protocol_.SendRun(round, score, text));
      {
        // Sent (or lost): the end of the game need not wait for the verdict.
        std::lock_guard lock(mutex_);
        sending_ = false;
      }
      idle_.notify_all();
      // Each pass either pauses or sends the protocol's next request, and the protocol's reply to
      // that chooses the following step.
      for (OnlineNext next = protocol_.Answered(sent); next != OnlineNext::Done;) {
        if (next == OnlineNext::Wait) {
          std::unique_lock lock(mutex_);
          idle_.wait_for(lock, std::chrono::milliseconds(OnlineProtocol::kVerdictWaitMs),
                         [this] { return stop_.load(); });
          lock.unlock();
          next = protocol_.Waited();
        } else {
          next = protocol_.Answered(transport_.Exchange(protocol_.Request()));
        }
        // The verdict shows while the best and top scores are asked for,
        // unless the next round has taken the screen over.
        std::lock_guard lock(mutex_);
        if (!hasPending_) status_ = protocol_.Status();
      }
      std::lock_guard lock(mutex_);
      status_ = protocol_.Status();
    }
  }

  // Members are built in this order: transport_ takes protocol_.Url() and stop_, so it must come
  // after both.
  std::atomic<bool> stop_{false};
  OnlineProtocol protocol_;
  CurlTransport transport_;
  std::thread thread_;
  // Guards the two flags, the round in the slot and status_.
  std::mutex mutex_;
  // wake_ tells the worker of a round or a stop; idle_ tells Finish that a send is over.
  std::condition_variable wake_, idle_;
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
