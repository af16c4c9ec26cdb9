/*
 * Implements the header list operations, the multipart encoder and the error kind names shared by
 * the client and the transport. Headers stay an ordered list in which a name may repeat, so
 * lookup, replacement and removal each scan it without regard to case. The encoder builds the
 * whole form in memory and returns it with the content type that names its boundary.
 */
#include "core/network/http_types.h"

#include <QRandomGenerator>
#include <algorithm>

namespace tarnek::http {

std::optional<QByteArray> headerValue(const HeaderList& headers, const QByteArray& name) {
  for (const auto& [key, value] : headers) {
    // The first match wins; later entries of the same name are not looked at.
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return std::nullopt;
}

// Replaces the first match in place, keeping its position and spelling of the name, and appends
// when there is none. Further duplicates stay; removeHeader drops them all.
void setHeader(HeaderList& headers, const QByteArray& name, const QByteArray& value) {
  for (auto& entry : headers) {
    if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
      entry.second = value;
      return;
    }
  }
  headers.append({name, value});
}

void removeHeader(HeaderList& headers, const QByteArray& name) {
  headers.removeIf([&](const auto& entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool fitsInHeader(QStringView value) {
  return std::none_of(value.begin(), value.end(), [](QChar c) {
    const char16_t u = c.unicode();
    // Works on UTF-16 units: tab (0x09) and 0x85 are refused, while 'é' (0xe9) passes.
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
  });
}

namespace {
// Quoted form of a name in Content-Disposition: quotes, backslashes and line breaks escaped.
QByteArray quoted(const QByteArray& text) {
  QByteArray out;
  // Room for the two surrounding quotes; each escape makes the result longer than this.
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"') out += "%22";
    else if (c == '\\') out += "\\\\";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  out += '"';
  return out;
}
}  // namespace

std::pair<QByteArray, QByteArray> MultipartForm::encode() const {
  const quint64 a = QRandomGenerator::global()->generate64();
  const quint64 b = QRandomGenerator::global()->generate64();
  // 128 random bits in hex make it very unlikely that the boundary also occurs in a part's data.
  return encode("tarnek-" + QByteArray::number(a, 16) + QByteArray::number(b, 16));
}

std::pair<QByteArray, QByteArray> MultipartForm::encode(const QByteArray& boundary) const {
  QByteArray body;
  for (const auto& part : parts) {
    // Each part is a delimiter line, its headers, an empty line and the raw data. The line break
    // after the data belongs to the next delimiter, so the data itself gains no bytes.
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=" + quoted(part.name);
    if (part.fileName) body += "; filename=" + quoted(part.fileName->toUtf8());
    body += "\r\n";
    QByteArray type = part.contentType;
    if (type.isEmpty() && part.fileName) type = "application/octet-stream";
    if (!type.isEmpty()) body += "Content-Type: " + type + "\r\n";
    body += "\r\n";
    body += part.data;
    body += "\r\n";
  }
  // The trailing "--" marks the end of the form; with no parts, this line is the whole body.
  body += "--" + boundary + "--\r\n";
  return {body, "multipart/form-data; boundary=" + boundary};
}

QString errorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::ConnectTimeout: return QStringLiteral("connectTimeout");
    case ErrorKind::SendTimeout: return QStringLiteral("sendTimeout");
    case ErrorKind::ReceiveTimeout: return QStringLiteral("receiveTimeout");
    case ErrorKind::ConnectionError: return QStringLiteral("connectionError");
    case ErrorKind::ConnectionLost: return QStringLiteral("connectionLost");
    case ErrorKind::OversizedResponse: return QStringLiteral("oversizedResponse");
    case ErrorKind::BadCertificate: return QStringLiteral("badCertificate");
    case ErrorKind::BadResponse: return QStringLiteral("badResponse");
    case ErrorKind::Cancelled: return QStringLiteral("cancel");
    case ErrorKind::Unknown: return QStringLiteral("unknown");
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // when a new kind is not named above.
  return QStringLiteral("unknown");
}

}  // namespace tarnek::http
