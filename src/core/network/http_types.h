#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>
#include <vector>

#include "core/json/json.h"

namespace tarnek::http {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;
using QueryParameters = QList<std::pair<QString, QString>>;

// Case-insensitive header lookup and replacement over an ordered list.
std::optional<QByteArray> headerValue(const HeaderList& headers, const QByteArray& name);
void setHeader(HeaderList& headers, const QByteArray& name, const QByteArray& value);
void removeHeader(HeaderList& headers, const QByteArray& name);

// True when `value` holds no CR, LF, NUL or other control character (C0, DEL, C1), so it can
// stand in a header line as it is.
bool fitsInHeader(QStringView value);

// One part of a multipart/form-data body.
struct MultipartPart {
  QByteArray name;
  std::optional<QString> fileName;  // present for a file part
  QByteArray contentType;           // empty: none written (text field) / application/octet-stream (file)
  QByteArray data;
};

// A multipart form. The body is encoded anew for every attempt (a replay rebuilds it).
struct MultipartForm {
  std::vector<MultipartPart> parts;

  // Encoded body and its content type ("multipart/form-data; boundary=…") with a fresh boundary.
  std::pair<QByteArray, QByteArray> encode() const;
  std::pair<QByteArray, QByteArray> encode(const QByteArray& boundary) const;
};

// Per-request extras kept across replays of the same request.
struct RequestExtras {
  bool sinRed = false;                     // rejected by the offline check: never retried
  bool reintentadaTrasRefresco = false;    // already replayed after a token refresh
  int retryCount = 0;                      // retries already made
};

// What a caller asks for; interceptors adjust headers and extras before each attempt.
struct RequestOptions {
  QByteArray method;  // "GET", "POST", …
  QString path;       // below the base URL, e.g. "/auth/login"
  QueryParameters queryParameters;
  std::optional<json::Json> data;     // JSON body
  std::optional<MultipartForm> form;  // multipart body (replaces the JSON content type)
  HeaderList headers;
  RequestExtras extra;
};

// A request as the transport sends it.
struct TransportRequest {
  QByteArray method;
  QUrl url;
  HeaderList headers;
  QByteArray body;
  bool hasBody = false;
};

struct HttpResponse {
  int statusCode = 0;
  HeaderList headers;
  QByteArray body;
};

// Failure kinds of one attempt. ConnectTimeout and ConnectionError mean the request never
// reached the service (no byte of it was written); every other kind leaves that open.
enum class ErrorKind {
  ConnectTimeout,    // no connection (TCP and TLS) within the connect limit
  SendTimeout,
  ReceiveTimeout,
  ConnectionError,   // before the request went out: refused, unreachable, DNS, TLS handshake, offline
  ConnectionLost,    // the connection dropped after the request began to go out
  BadCertificate,    // the server's certificate does not chain to a pinned root
  BadResponse,       // a response with a status outside 200–299
  OversizedResponse, // the answer's body passed the transport's size limit
  Cancelled,
  Unknown,
};

// A failed attempt. Its message never holds request headers or bodies.
struct ClientError {
  ErrorKind kind = ErrorKind::Unknown;
  QString message;
  std::optional<HttpResponse> response;
  RequestOptions requestOptions;

  bool isTimeout() const {
    return kind == ErrorKind::ConnectTimeout || kind == ErrorKind::SendTimeout || kind == ErrorKind::ReceiveTimeout;
  }
  int status() const { return response ? response->statusCode : 0; }
  // The request provably never reached the service, so sending it again cannot repeat its effect.
  bool neverReachedService() const { return kind == ErrorKind::ConnectTimeout || kind == ErrorKind::ConnectionError; }
};

QString errorKindName(ErrorKind kind);

}  // namespace tarnek::http
