/*
 * Plays the server for HTTP code under test. send() records the request, chooses the answer at
 * once from the route for its method and path, then suspends until the scheduler or the event loop
 * resumes it, and finally turns the answer into a response or a transport error. Routes can be set
 * or replaced at any time and apply to requests sent afterwards. The count and lookup helpers use
 * the same path rule as the routes, so one path string serves for both scripting and checking.
 */
#pragma once

#include <QMap>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/async/event_loop.h"
#include "core/async/scheduler.h"
#include "core/network/http_transport.h"

namespace tarnek::testing {

// One scripted answer: a response, or a transport failure when `error` is set.
struct FakeAnswer {
  int status = 200;
  QByteArray body;
  http::HeaderList headers;
  // When this is set, the status, headers and body are ignored.
  std::optional<http::ErrorKind> error;
  Millis delay{0};  // on the scheduler; 0 answers on the next turn of the event loop

  static FakeAnswer json(int status, QByteArray body) { return {status, std::move(body), {}, std::nullopt, Millis(0)}; }
  static FakeAnswer failure(http::ErrorKind kind) { return {0, {}, {}, kind, Millis(0)}; }
};

// Scripted HttpTransport: answers by method and path (below the base path), records every
// request as sent. Unscripted routes answer 404 without a body.
class FakeHttpTransport final : public http::HttpTransport {
 public:
  using Handler = std::function<FakeAnswer(const http::TransportRequest&)>;

  explicit FakeHttpTransport(Scheduler& scheduler, QString basePath = QStringLiteral("/v1"))
      : scheduler_(scheduler), basePath_(std::move(basePath)) {}

  // Answers in turn; the last one repeats.
  void script(const QByteArray& method, const QString& path, std::vector<FakeAnswer> answers) {
    // Replaces whatever the route had before, a handler included, so leftover answers from an
    // earlier script are dropped.
    routes_[key(method, path)] = Route{std::deque<FakeAnswer>(answers.begin(), answers.end()), {}};
  }
  void handle(const QByteArray& method, const QString& path, Handler handler) {
    routes_[key(method, path)] = Route{{}, std::move(handler)};
  }

  QString pathOf(const http::TransportRequest& r) const {
    // The path is compared in percent-encoded form and without the query. Scripts must therefore
    // spell a space as %20, and requests that differ only in their query share one route.
    QString p = r.url.path(QUrl::FullyEncoded);
    // With the base "/v1", a request for "/v1/items" is looked up as "/items". A path outside the
    // base is used whole.
    return p.startsWith(basePath_) ? p.mid(basePath_.size()) : p;
  }
  int count(const QByteArray& method, const QString& path) const {
    int n = 0;
    for (const auto& r : sent) n += (r.method == method && pathOf(r) == path) ? 1 : 0;
    return n;
  }
  std::vector<http::TransportRequest> sentTo(const QByteArray& method, const QString& path) const {
    std::vector<http::TransportRequest> out;
    for (const auto& r : sent) {
      if (r.method == method && pathOf(r) == path) out.push_back(r);
    }
    return out;
  }

  QCoro::Task<http::TransportResult> send(http::TransportRequest request) override {
    sent.push_back(request);
    // The answer is picked before the wait, so overlapping requests take scripted answers in the
    // order they were sent, even if their delays make them finish in another order.
    FakeAnswer answer = answerFor(request);
    struct Wait {
      // The handle sits in shared storage because the callback is set up before the coroutine
      // suspends and has a handle to give. Callback and coroutine both own the storage, so neither
      // depends on the other's lifetime to read it.
      std::shared_ptr<std::coroutine_handle<>> handle;
      // Suspends even for a delay of 0, so an answer does not arrive inside the send() call itself
      // and callers are tested against real asynchronous order.
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) { *handle = h; }
      void await_resume() const noexcept {}
    };
    auto handle = std::make_shared<std::coroutine_handle<>>();
    TimerHandle timer;
    if (answer.delay > Millis(0)) {
      timer = scheduler_.singleShot(answer.delay, [handle] { if (*handle) handle->resume(); });
    } else {
      postToLoop([handle] { if (*handle) handle->resume(); });
    }
    Wait wait{handle};
    co_await wait;
    if (answer.error) co_return http::TransportResult::failed(*answer.error, QStringLiteral("scripted failure"));
    co_return http::TransportResult::ok(http::HttpResponse{answer.status, answer.headers, answer.body});
  }

  std::vector<http::TransportRequest> sent;

 private:
  struct Route {
    std::deque<FakeAnswer> answers;
    Handler handler;
  };
  static QString key(const QByteArray& method, const QString& path) { return QString::fromLatin1(method) + ' ' + path; }
  FakeAnswer answerFor(const http::TransportRequest& request) {
    auto it = routes_.find(key(request.method, pathOf(request)));
    if (it == routes_.end()) return FakeAnswer{404, {}, {}, std::nullopt, Millis(0)};
    // A handler takes precedence and runs for each request on its route, so it can answer by the
    // request's content.
    if (it->handler) return it->handler(request);
    // An answer is removed only while another one follows it. With 500 then 200 scripted, the
    // first request gets 500 and is dropped from the queue; the second and later ones get 200.
    if (it->answers.size() > 1) {
      FakeAnswer a = it->answers.front();
      it->answers.pop_front();
      return a;
    }
    return it->answers.empty() ? FakeAnswer{404, {}, {}, std::nullopt, Millis(0)} : it->answers.front();
  }

  Scheduler& scheduler_;
  QString basePath_;
  QMap<QString, Route> routes_;
};

}  // namespace tarnek::testing
