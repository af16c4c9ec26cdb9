/*
 * Parses one HTTP/1.x response incrementally, from reads split at any point. feed() adds bytes to
 * buffer_ and step() consumes them stage by stage: the head first, then a body framed by chunks,
 * by length or by the connection closing. When bytes run out it returns Incomplete and picks up at
 * the same stage on the next feed. Complete and Failed are final; finishAtClose() reports the end
 * of the connection, and leavesConnectionOpen() tells afterwards whether it can carry another
 * request.
 */
#include "core/network/http1_response_parser.h"

#include <limits>

namespace tarnek::http {

namespace {

// Longest chunk-size line (extensions included, line end not): longer ones are refused however
// the line arrives, so the outcome never depends on where the reads split it.
constexpr qsizetype kMaxChunkSizeLine = 1024;

bool isTokenChar(char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case to lower: 'A' (0x41) gives 0x61, while '@' gives 0x60 and
  // '[' gives 0x7B, both outside a to z.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isDigits(QByteArrayView text) {
  if (text.isEmpty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Decimal without sign, within qint64; nullopt for anything else.
std::optional<qint64> parseLength(QByteArrayView text) {
  // Eighteen nines are still below 2^63, so the sum below cannot overflow; leading zeros count
  // towards the limit.
  if (!isDigits(text) || text.size() > 18) return std::nullopt;
  qint64 value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

std::optional<qint64> parseChunkSize(QByteArrayView line) {
  const qsizetype semicolon = line.indexOf(';');
  QByteArrayView digits = (semicolon < 0 ? line : line.first(semicolon)).trimmed();
  // Fifteen hex digits are 60 bits, so the value fits in qint64 with room to add the body size.
  // "1A;x=1" reads as 1 * 16 + 10 = 26.
  if (digits.isEmpty() || digits.size() > 15) return std::nullopt;
  qint64 value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = (c | 0x20) - 'a' + 10;
    else return std::nullopt;
    value = value * 16 + d;
  }
  return value;
}

}  // namespace

Http1ResponseParser::State Http1ResponseParser::fail(ErrorKind kind, QString message) {
  state_ = State::Failed;
  errorKind_ = kind;
  errorMessage_ = std::move(message);
  buffer_.clear();
  return state_;
}

Http1ResponseParser::State Http1ResponseParser::feed(QByteArrayView bytes) {
  if (state_ != State::Incomplete) return state_;
  if (!bytes.isEmpty()) started_ = true;
  buffer_.append(bytes);
  return step();
}

bool Http1ResponseParser::leavesConnectionOpen() const {
  return state_ == State::Complete && !endedAtClose_ && !surplus_ && !http10_ && !closeAsked_;
}

Http1ResponseParser::State Http1ResponseParser::finishAtClose() {
  if (state_ != State::Incomplete) return state_;
  // Closing is a valid end just for a body without a declared length. With 7 of 10 bytes read, or
  // in the middle of a chunk, the same close is a lost connection.
  if (stage_ == Stage::UntilClose) {
    stage_ = Stage::Done;
    endedAtClose_ = true;
    return state_ = State::Complete;
  }
  return fail(ErrorKind::ConnectionLost, QStringLiteral("the connection closed before the answer ended"));
}

bool Http1ResponseParser::appendBody(QByteArrayView bytes) {
  // Checked before appending, so an oversized piece is not stored. On false, fail() has already
  // set state_, which callers return as it is.
  if (response_.body.size() + bytes.size() > maxBody_) {
    fail(ErrorKind::OversizedResponse, QStringLiteral("response body over the size limit"));
    return false;
  }
  response_.body.append(bytes);
  return true;
}

Http1ResponseParser::State Http1ResponseParser::parseHead(qsizetype end) {
  const QByteArray head = buffer_.left(end);
  buffer_.remove(0, end + 4);
  QList<QByteArray> lines;  // split at CRLF; a bare CR or LF left inside a line is refused below
  for (qsizetype from = 0;;) {
    const qsizetype at = head.indexOf("\r\n", from);
    lines.append(head.mid(from, at < 0 ? -1 : at - from));
    if (at < 0) break;
    from = at + 2;
  }
  auto malformed = [this](const char* what) {
    return fail(ErrorKind::ConnectionLost, QStringLiteral("malformed HTTP response: %1").arg(QLatin1String(what)));
  };

  for (const QByteArray& line : lines)
    if (line.contains('\r') || line.contains('\n')) return malformed("line ending");
  const QByteArray& status = lines.first();
  // "HTTP/1.x SSS reason"
  if (status.size() < 12 || !status.startsWith("HTTP/1.") || status[8] != ' ' || (status.size() > 12 && status[12] != ' '))
    return malformed("status line");
  // In "HTTP/1.1 200 OK" the code sits at 9 to 11, between the spaces at 8 and 12; the line may
  // also end right after the code.
  const QByteArrayView code = QByteArrayView(status).sliced(9, 3);
  if (!isDigits(code)) return malformed("status code");
  const int statusCode = code.toInt();
  http10_ = status[7] == '0';

  HeaderList headers;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    if (line.startsWith(' ') || line.startsWith('\t')) return malformed("folded header");
    const qsizetype colon = line.indexOf(':');
    // Refuses a missing colon and an empty name. A space before the colon fails the token check
    // below.
    if (colon <= 0) return malformed("header line");
    const QByteArray name = line.left(colon);
    for (char c : name)
      if (!isTokenChar(c)) return malformed("header name");
    headers.append({name, line.mid(colon + 1).trimmed()});
  }

  // Returns with stage_ still at Head and these headers dropped, so step() reads the next head
  // from the same buffer.
  if (statusCode >= 100 && statusCode < 200) {
    if (statusCode == 101) return malformed("unexpected protocol switch");
    return State::Incomplete;  // interim answer: the final one follows
  }
  if (statusCode < 200) return malformed("status code");

  for (const auto& [name, value] : headers) {
    if (name.compare("Connection", Qt::CaseInsensitive) != 0) continue;
    for (const QByteArray& option : value.split(','))
      if (option.trimmed().compare("close", Qt::CaseInsensitive) == 0) closeAsked_ = true;
  }
  response_.statusCode = statusCode;
  response_.headers = std::move(headers);
  // These statuses carry no body whatever the headers declare. Without this early exit, a 304 with
  // "Content-Length: 500" would wait for bytes that do not come.
  if (statusCode == 204 || statusCode == 304) {
    stage_ = Stage::Done;
    return State::Complete;
  }
  if (auto coding = headerValue(response_.headers, "Transfer-Encoding")) {
    const QList<QByteArray> codings = coding->split(',');
    // The last coding decides the framing: "gzip, chunked" is read as chunks, "chunked, gzip"
    // until the close. Content-Length is not looked at in either case.
    stage_ = codings.last().trimmed().compare("chunked", Qt::CaseInsensitive) == 0 ? Stage::ChunkSize : Stage::UntilClose;
    return State::Incomplete;
  }
  std::optional<qint64> length;
  for (const auto& [name, value] : response_.headers) {
    if (name.compare("Content-Length", Qt::CaseInsensitive) != 0) continue;
    const auto parsed = parseLength(value);
    // A repeated header is accepted when the values agree: 5 and 5 pass, 5 and 6 do not. A joined
    // "5, 5" is refused because of the comma.
    if (!parsed || (length && *length != *parsed)) return malformed("Content-Length");
    length = parsed;
  }
  if (!length) {
    stage_ = Stage::UntilClose;
    return State::Incomplete;
  }
  // Refused before any body byte is kept, which is why the LengthBody stage can append without its
  // own limit check.
  if (*length > maxBody_) return fail(ErrorKind::OversizedResponse, QStringLiteral("response body over the size limit"));
  remaining_ = *length;
  stage_ = remaining_ == 0 ? Stage::Done : Stage::LengthBody;
  return stage_ == Stage::Done ? State::Complete : State::Incomplete;
}

Http1ResponseParser::State Http1ResponseParser::step() {
  for (;;) {
    switch (stage_) {
      case Stage::Head: {
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0 || end + 4 > kMaxHeadBytes) {
          if (end >= 0 || buffer_.size() > kMaxHeadBytes)
            return fail(ErrorKind::ConnectionLost, QStringLiteral("malformed HTTP response: head too long"));
          return State::Incomplete;
        }
        // Just a failure matters here: a Complete from parseHead() comes with stage_ at Done, and
        // the next turn of the loop sets state_ there.
        if (parseHead(end) == State::Failed) return state_;
        break;
      }
      case Stage::LengthBody: {
        // The minimum is taken in 64 bits before narrowing. Bytes beyond the declared length stay
        // in buffer_ for Done to notice.
        const qsizetype take = qsizetype(std::min<qint64>(remaining_, buffer_.size()));
        response_.body.append(QByteArrayView(buffer_).first(take));
        buffer_.remove(0, take);
        remaining_ -= take;
        if (remaining_ > 0) return State::Incomplete;
        stage_ = Stage::Done;
        break;
      }
      case Stage::ChunkSize: {
        const qsizetype end = buffer_.indexOf("\r\n");
        // Without its line end yet, the buffer may hold a whole line and its CR.
        if (end < 0 ? buffer_.size() > kMaxChunkSizeLine + 1 : end > kMaxChunkSizeLine) {
          return fail(ErrorKind::ConnectionLost, QStringLiteral("malformed HTTP response: chunk size"));
        }
        if (end < 0) return State::Incomplete;
        const auto size = parseChunkSize(QByteArrayView(buffer_).first(end));
        buffer_.remove(0, end + 2);
        if (!size) return fail(ErrorKind::ConnectionLost, QStringLiteral("malformed HTTP response: chunk size"));
        // Tests the announced size, so a chunk that would pass the limit fails before its data
        // arrives.
        if (response_.body.size() + *size > maxBody_)
          return fail(ErrorKind::OversizedResponse, QStringLiteral("response body over the size limit"));
        remaining_ = *size;  // in Trailers: the trailer bytes read so far, from 0
        stage_ = *size == 0 ? Stage::Trailers : Stage::ChunkData;
        break;
      }
      case Stage::ChunkData: {
        const qsizetype take = qsizetype(std::min<qint64>(remaining_, buffer_.size()));
        if (!appendBody(QByteArrayView(buffer_).first(take))) return state_;
        buffer_.remove(0, take);
        remaining_ -= take;
        if (remaining_ > 0) return State::Incomplete;
        stage_ = Stage::ChunkDataEnd;
        break;
      }
      case Stage::ChunkDataEnd:
        // Waits for both bytes of the line end, since a read may stop between CR and LF.
        if (buffer_.size() < 2) return State::Incomplete;
        if (!buffer_.startsWith("\r\n")) return fail(ErrorKind::ConnectionLost, QStringLiteral("malformed HTTP response: chunk end"));
        buffer_.remove(0, 2);
        stage_ = Stage::ChunkSize;
        break;
      case Stage::Trailers: {
        const qsizetype end = buffer_.indexOf("\r\n");
        if (end < 0) {
          // Pending bytes are counted for this test and then taken off, because they are counted
          // again once their line is whole. With 40 read and 30 pending, 70 is tested and 40 kept.
          remaining_ += buffer_.size();
          if (remaining_ > kMaxHeadBytes) return fail(ErrorKind::ConnectionLost, QStringLiteral("malformed HTTP response: trailers"));
          remaining_ -= buffer_.size();
          return State::Incomplete;
        }
        remaining_ += end + 2;
        if (remaining_ > kMaxHeadBytes) return fail(ErrorKind::ConnectionLost, QStringLiteral("malformed HTTP response: trailers"));
        buffer_.remove(0, end + 2);
        // An empty line ends the trailers; the earlier lines are discarded without being parsed.
        if (end == 0) stage_ = Stage::Done;
        break;
      }
      case Stage::UntilClose:
        // Moves what has arrived into the body on each feed, so finishAtClose() has nothing left
        // to collect.
        if (!appendBody(buffer_)) return state_;
        buffer_.clear();
        return State::Incomplete;
      case Stage::Done:
        // Anything after the answer is ignored, and the connection is not used again.
        surplus_ = !buffer_.isEmpty();
        buffer_.clear();
        return state_ = State::Complete;
    }
  }
}

}  // namespace tarnek::http
