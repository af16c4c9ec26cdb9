/*
 * Feeds raw response bytes to Http1ResponseParser and checks the state it reaches, the answer or
 * error it yields, and whether the connection may be used again. Bytes go in through feed, and
 * finishAtClose tells the parser that the connection has ended, which completes some answers and
 * fails others. The response is taken only after Complete, and the error kind is read only after
 * Failed. Two tables of named rows hold the cases, and one plain test covers headers.
 */
#include "core/network/http1_response_parser.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tarnek::http {
namespace {

using State = Http1ResponseParser::State;

// status and body are compared for Complete rows and kind for Failed ones; the defaults let a row
// leave out what does not apply.
struct Case {
  const char* name;
  QByteArray bytes;
  bool closeAfter;  // the connection ends after the bytes
  State expected;
  int status = 0;
  QByteArray body = {};
  ErrorKind kind = ErrorKind::Unknown;
};
// GoogleTest finds this overload through the namespace of Case and prints the row's name instead
// of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The body limit is small to keep the rows short: 32 bytes are accepted, 33 are refused.
constexpr qint64 kMax = 32;

class Http1Responses : public ::testing::TestWithParam<Case> {};

// Every case is fed whole and byte by byte: where a read splits the bytes must not matter.
TEST_P(Http1Responses, ReadWholeOrInPieces) {
  const Case& c = GetParam();
  for (bool pieces : {false, true}) {
    SCOPED_TRACE(pieces ? "byte by byte" : "whole");
    Http1ResponseParser parser(kMax);
    // A row with no bytes never enters the loop below, so the state has to start as Incomplete.
    State state = State::Incomplete;
    if (pieces) {
      // Feeding goes on after the parser has finished, as with the JUNK behind a complete body. A
      // finished parser must keep its state.
      for (char b : c.bytes) state = parser.feed(QByteArrayView(&b, 1));
    } else {
      state = parser.feed(c.bytes);
    }
    // The close decides rows that are still open: a body without a length becomes Complete, one
    // with a length of 5 and 3 bytes read becomes Failed.
    if (c.closeAfter) state = parser.finishAtClose();
    ASSERT_EQ(state, c.expected) << parser.errorMessage().toStdString();
    if (state == State::Complete) {
      const HttpResponse response = parser.takeResponse();
      EXPECT_EQ(response.statusCode, c.status);
      EXPECT_EQ(response.body, c.body);
    }
    if (state == State::Failed) {
      EXPECT_EQ(parser.errorKind(), c.kind);
    }
  }
}

// Chunk sizes are hexadecimal, so A announces 10 bytes. In "chunks past the limit", 10 and 11 mean
// 16 and 17 bytes, 33 together, and the second size line is refused before its data arrives.
// Malformed answers, a chunk size too big to be a number included, are reported as ConnectionLost;
// OversizedResponse is kept for well-formed sizes above the limit. The limit rows for the size
// line use "1;" plus 1022 bytes, which is 1024 and accepted, and plus 1023, which is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Http1Responses,
    ::testing::Values(
        Case{"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, State::Complete, 200, "hello"},
        Case{"length, extra bytes ignored", "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nokJUNK", false,
             State::Complete, 201, "ok"},
        Case{"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, State::Complete, 200, ""},
        Case{"no reason phrase", "HTTP/1.1 422\r\nContent-Length: 1\r\n\r\nx", false, State::Complete, 422, "x"},
        Case{"chunked with extension and trailer",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: 1\r\n\r\n",
             false, State::Complete, 200, "abc0123456789"},
        Case{"chunked wins over length",
             "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n", false,
             State::Complete, 200, "z"},
        Case{"interim answer skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\ny",
             false, State::Complete, 200, "y"},
        Case{"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, State::Complete, 204, ""},
        Case{"body to the close", "HTTP/1.1 500 Oops\r\n\r\nabc", true, State::Complete, 500, "abc"},
        Case{"length cut by the close", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", true, State::Failed, 0, {},
             ErrorKind::ConnectionLost},
        Case{"closed before any answer", "", true, State::Failed, 0, {}, ErrorKind::ConnectionLost},
        Case{"head cut by the close", "HTTP/1.1 200 OK\r\nContent-", true, State::Failed, 0, {},
             ErrorKind::ConnectionLost},
        Case{"chunked cut by the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", true,
             State::Failed, 0, {}, ErrorKind::ConnectionLost},
        Case{"declared too long", "HTTP/1.1 200 OK\r\nContent-Length: 33\r\n\r\n", false, State::Failed, 0, {},
             ErrorKind::OversizedResponse},
        Case{"at the limit", "HTTP/1.1 200 OK\r\nContent-Length: 32\r\n\r\n" + QByteArray(32, 'x'), false,
             State::Complete, 200, QByteArray(32, 'x')},
        Case{"chunks past the limit",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" + QByteArray(16, 'x') + "\r\n11\r\n", false,
             State::Failed, 0, {}, ErrorKind::OversizedResponse},
        Case{"to the close past the limit", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(33, 'x'), false, State::Failed, 0,
             {}, ErrorKind::OversizedResponse},
        Case{"huge chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n",
             false, State::Failed, 0, {}, ErrorKind::ConnectionLost},
        // A chunk-size line (extensions included) of at most 1024 bytes, however the reads split it.
        Case{"chunk-size line at its limit",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + QByteArray(1022, 'e') + "\r\nz\r\n0\r\n\r\n",
             false, State::Complete, 200, "z"},
        Case{"chunk-size line past its limit",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + QByteArray(1023, 'e') + "\r\nz\r\n0\r\n\r\n",
             false, State::Failed, 0, {}, ErrorKind::ConnectionLost},
        Case{"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, State::Failed, 0,
             {}, ErrorKind::ConnectionLost},
        Case{"chunk without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nzXY", false,
             State::Failed, 0, {}, ErrorKind::ConnectionLost},
        Case{"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", false,
             State::Failed, 0, {}, ErrorKind::ConnectionLost},
        Case{"signed length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, State::Failed, 0, {},
             ErrorKind::ConnectionLost},
        Case{"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, State::Failed, 0, {}, ErrorKind::ConnectionLost},
        Case{"folded header", "HTTP/1.1 200 OK\r\nA: b\r\n c\r\n\r\n", false, State::Failed, 0, {},
             ErrorKind::ConnectionLost},
        Case{"protocol switch", "HTTP/1.1 101 Switching\r\n\r\n", false, State::Failed, 0, {},
             ErrorKind::ConnectionLost}));

TEST(Http1ResponseParser, HeadersKeepTheirOrderAndAnEndlessHeadIsRefused) {
  Http1ResponseParser parser(kMax);
  // The head is longer than kMax and still accepted, since that limit is for the body. Spaces
  // around a header value are cut off, so "A:  1 " is read as 1.
  ASSERT_EQ(parser.feed("HTTP/1.1 200 OK\r\nB: 2\r\nA:  1 \r\nContent-Length: 0\r\n\r\n"), State::Complete);
  const HttpResponse response = parser.takeResponse();
  ASSERT_EQ(response.headers.size(), 3);
  EXPECT_EQ(response.headers[0], (std::pair<QByteArray, QByteArray>{"B", "2"}));
  EXPECT_EQ(response.headers[1], (std::pair<QByteArray, QByteArray>{"A", "1"}));

  Http1ResponseParser endless(kMax);
  State state = endless.feed("HTTP/1.1 200 OK\r\n");
  // Each line is 1005 bytes long, so 100 of them make about 100 KB. The head needs a limit of its
  // own below that, or a server that never ends it could fill memory.
  const QByteArray line = "X: " + QByteArray(1000, 'y') + "\r\n";
  // Stops at the first state other than Incomplete; running through all the lines without one
  // fails the check below.
  for (int i = 0; i < 100 && state == State::Incomplete; ++i) state = endless.feed(line);
  EXPECT_EQ(state, State::Failed);
  EXPECT_FALSE(endless.errorMessage().isEmpty());
}

// Whether the connection may carry the next request once the answer is read.
struct ReuseCase {
  const char* name;
  QByteArray bytes;
  bool closeAfter;
  bool leavesOpen;
};
void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }

class Http1ConnectionReuse : public ::testing::TestWithParam<ReuseCase> {};

// Reuse needs an answer that marks its own end, by a length, a last chunk or a status without a
// body. It also needs HTTP/1.1, no close option and no bytes left over. All rows end in Complete,
// so a complete answer alone does not mean the connection can stay open.
TEST_P(Http1ConnectionReuse, OnlyAnAnswerWithItsOwnEndLeavesTheConnectionOpen) {
  const ReuseCase& c = GetParam();
  Http1ResponseParser parser(kMax);
  // The bytes go in as one piece, so surplus bytes are already there when the answer completes.
  State state = parser.feed(c.bytes);
  if (c.closeAfter) state = parser.finishAtClose();
  ASSERT_EQ(state, State::Complete) << parser.errorMessage().toStdString();
  EXPECT_EQ(parser.leavesConnectionOpen(), c.leavesOpen);
}

// "keep-alive, Close" shows that the option is looked for in the whole list and in any letter
// case, and that it wins over keep-alive. Surplus bytes rule out reuse because the next request
// would take them for the start of its own answer. An interim 100 has no length, but the final
// answer after it is what decides.
INSTANTIATE_TEST_SUITE_P(
    Table, Http1ConnectionReuse,
    ::testing::Values(
        ReuseCase{"length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, true},
        ReuseCase{"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false, true},
        ReuseCase{"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, true},
        ReuseCase{"after an interim answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
                  false, true},
        ReuseCase{"close asked", "HTTP/1.1 200 OK\r\nConnection: keep-alive, Close\r\nContent-Length: 2\r\n\r\nok", false,
                  false},
        ReuseCase{"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false, false},
        ReuseCase{"bytes after the answer", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK", false, false},
        ReuseCase{"no content, bytes after", "HTTP/1.1 204 No Content\r\n\r\nJUNK", false, false},
        ReuseCase{"body to the close", "HTTP/1.1 200 OK\r\n\r\nuntil close", true, false}));

}  // namespace
}  // namespace tarnek::http
