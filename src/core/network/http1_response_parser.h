#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

#include "core/network/http_types.h"

namespace tarnek::http {

// Reads one HTTP/1.1 response from the bytes of a connection, fed as they arrive: the status
// line, the headers (interim 1xx answers skipped), and a body delimited by Content-Length, by
// chunked transfer coding, or by the end of the connection. Bounded: the head at kMaxHeadBytes,
// the body at `maxBodyBytes` (declared or counted).
class Http1ResponseParser {
 public:
  enum class State { Incomplete, Complete, Failed };
  static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

  explicit Http1ResponseParser(qint64 maxBodyBytes) : maxBody_(maxBodyBytes) {}

  State feed(QByteArrayView bytes);
  // The connection ended: completes a body that runs to the close, fails anything else.
  State finishAtClose();

  State state() const { return state_; }
  // Any byte of a response arrived (so the service was reached).
  bool started() const { return started_; }
  HttpResponse takeResponse() { return std::move(response_); }
  // Complete, and the connection may carry another request: the body had its own end (not the
  // close), nothing came after it, and neither HTTP/1.0 nor "Connection: close" ends it.
  bool leavesConnectionOpen() const;
  ErrorKind errorKind() const { return errorKind_; }
  const QString& errorMessage() const { return errorMessage_; }

 private:
  enum class Stage { Head, LengthBody, ChunkSize, ChunkData, ChunkDataEnd, Trailers, UntilClose, Done };

  State fail(ErrorKind kind, QString message);
  State parseHead(qsizetype end);
  State step();
  bool appendBody(QByteArrayView bytes);

  qint64 maxBody_;
  State state_ = State::Incomplete;
  Stage stage_ = Stage::Head;
  bool started_ = false;
  bool endedAtClose_ = false;
  bool surplus_ = false;  // bytes came after the answer
  bool http10_ = false;
  bool closeAsked_ = false;  // "Connection: close"
  QByteArray buffer_;
  qint64 remaining_ = 0;  // of the body (LengthBody) or of the current chunk (ChunkData)
  HttpResponse response_;
  ErrorKind errorKind_ = ErrorKind::Unknown;
  QString errorMessage_;
};

}  // namespace tarnek::http
