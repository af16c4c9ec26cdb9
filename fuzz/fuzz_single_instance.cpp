// What a peer on the single-instance port sends, in pieces of any size: the first byte of each
// piece is its length, then its bytes. Both ends' readers (hello and acknowledgement) must decide
// exactly as the whole stream says, and never take a byte beyond their line.

#include "core/platform/desktop/single_instance.h"
#include "fuzz_support.h"

using namespace tarnek;
using desktop::HandshakeLine;
using desktop::SingleInstanceGuard;

namespace {

void check(const QByteArray& expected, const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  HandshakeLine line(expected);
  QByteArray stream;  // every byte the peer sent
  QByteArray taken;   // the bytes the reader asked for
  while (in.remaining() > 0) {
    const QByteArray piece = in.bytes(in.byte());
    stream += piece;
    // The socket hands out at most what is asked; the rest stays buffered in it.
    const qsizetype wanted = line.wanted();
    FUZZ_CHECK(wanted >= 0 && wanted <= expected.size() - taken.size());
    const QByteArray given = stream.mid(taken.size(), wanted);
    taken += given;
    line.feed(given);
  }
  FUZZ_CHECK(taken.size() <= expected.size());
  const QByteArray head = stream.left(expected.size());
  HandshakeLine::State want = HandshakeLine::State::Partial;
  if (!expected.startsWith(head)) want = HandshakeLine::State::Refused;
  else if (head.size() == expected.size()) want = HandshakeLine::State::Matched;
  // A refusal can come early (the first wrong byte), and after it nothing more is read.
  if (line.state() == HandshakeLine::State::Refused) FUZZ_CHECK(want == HandshakeLine::State::Refused);
  if (want == HandshakeLine::State::Matched) FUZZ_CHECK(line.state() == want);
  if (line.state() == HandshakeLine::State::Matched) FUZZ_CHECK(taken == expected);
  if (want == HandshakeLine::State::Refused && taken.size() == head.size()) FUZZ_CHECK(line.state() == want);
  // An oversized piece given at once is cut to the line.
  HandshakeLine whole(expected);
  whole.feed(stream);
  FUZZ_CHECK(whole.state() == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(SingleInstanceGuard::hello(), data, size);
  check(SingleInstanceGuard::acknowledgement(), data, size);
  return 0;
}
