// The bytes of a connection to the service, as the HTTP/1.1 reader takes them: the first byte sets
// the body limit, the second whether the connection then closes, the rest comes in pieces (each a
// length byte and its bytes). Where the reads split the bytes must not matter: the outcome equals
// that of the same bytes fed whole, and a body never passes its limit.

#include "core/network/http1_response_parser.h"
#include "fuzz_support.h"

using namespace tarnek;
using http::Http1ResponseParser;

namespace {

struct Outcome {
  Http1ResponseParser::State state;
  int status = 0;
  http::HeaderList headers;
  QByteArray body;
  http::ErrorKind kind = http::ErrorKind::Unknown;
  bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(Http1ResponseParser& parser, bool close) {
  if (close) parser.finishAtClose();
  Outcome o{parser.state()};
  if (o.state == Http1ResponseParser::State::Complete) {
    const http::HttpResponse r = parser.takeResponse();
    o.status = r.statusCode;
    o.headers = r.headers;
    o.body = r.body;
  } else if (o.state == Http1ResponseParser::State::Failed) {
    o.kind = parser.errorKind();
    FUZZ_CHECK(!parser.errorMessage().isEmpty());
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const qint64 maxBody = qint64(in.byte()) * 61;
  const bool close = in.byte() & 1;

  Http1ResponseParser pieces(maxBody);
  QByteArray all;
  while (in.remaining() > 0) {
    const QByteArray piece = in.bytes(in.byte());
    all += piece;
    const auto before = pieces.state();
    const auto after = pieces.feed(piece);
    // A decided answer stays decided.
    if (before != Http1ResponseParser::State::Incomplete) FUZZ_CHECK(after == before);
  }
  FUZZ_CHECK(pieces.started() == !all.isEmpty() || pieces.state() != Http1ResponseParser::State::Incomplete);
  const Outcome split = outcomeOf(pieces, close);
  if (split.state == Http1ResponseParser::State::Complete) {
    FUZZ_CHECK(split.body.size() <= maxBody);
    FUZZ_CHECK(split.status >= 200 && split.status <= 999);
  }

  Http1ResponseParser whole(maxBody);
  whole.feed(all);
  FUZZ_CHECK(outcomeOf(whole, close) == split);
  return 0;
}
