#include "core/storage/kv_frame.h"

#include <QtEndian>
#include <cstring>
#include <zlib.h>

namespace tarnek::kvs {

std::uint32_t crc32Of(QByteArrayView bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
  qsizetype left = bytes.size();
  while (left > 0) {
    const uInt chunk = static_cast<uInt>(std::min<qsizetype>(left, 1 << 30));
    crc = ::crc32(crc, p, chunk);
    p += chunk;
    left -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

namespace {

void putU32(char* at, std::uint32_t v) { qToLittleEndian(v, at); }
std::uint32_t getU32(const char* at) { return qFromLittleEndian<std::uint32_t>(at); }

// An empty view may carry a null pointer, which memcpy must never see.
char* putBytes(char* at, QByteArrayView bytes) {
  if (!bytes.isEmpty()) std::memcpy(at, bytes.data(), static_cast<std::size_t>(bytes.size()));
  return at + bytes.size();
}

}  // namespace

std::uint32_t appendFrame(QByteArray& out, QByteArrayView keyUtf8, const StoredValue* value) {
  std::size_t length = 4 + 2 + static_cast<std::size_t>(keyUtf8.size()) + 4;
  QByteArray textUtf8;
  if (value) {
    length += 1;
    switch (value->kind) {
      case StoredValue::Kind::Null: break;
      case StoredValue::Kind::Number: length += 8; break;
      case StoredValue::Kind::Bool: length += 1; break;
      case StoredValue::Kind::Text:
        textUtf8 = value->text.toUtf8();
        length += 4 + static_cast<std::size_t>(textUtf8.size());
        break;
      case StoredValue::Kind::Other: Q_UNREACHABLE(); break;  // never written
    }
  }
  const qsizetype start = out.size();
  out.resize(start + static_cast<qsizetype>(length));
  char* p = out.data() + start;
  putU32(p, static_cast<std::uint32_t>(length));
  p += 4;
  *p++ = static_cast<char>(kTextKey);
  *p++ = static_cast<char>(static_cast<std::uint8_t>(keyUtf8.size()));
  p = putBytes(p, keyUtf8);
  if (value) {
    switch (value->kind) {
      case StoredValue::Kind::Null: *p++ = static_cast<char>(ValueTag::Null); break;
      case StoredValue::Kind::Number: {
        *p++ = static_cast<char>(ValueTag::Double);
        std::uint64_t bits;
        std::memcpy(&bits, &value->number, 8);
        qToLittleEndian(bits, p);
        p += 8;
        break;
      }
      case StoredValue::Kind::Bool:
        *p++ = static_cast<char>(ValueTag::Bool);
        *p++ = value->boolean ? 1 : 0;
        break;
      case StoredValue::Kind::Text:
        *p++ = static_cast<char>(ValueTag::Text);
        putU32(p, static_cast<std::uint32_t>(textUtf8.size()));
        p += 4;
        p = putBytes(p, textUtf8);
        break;
      case StoredValue::Kind::Other: break;
    }
  }
  const std::uint32_t crc = crc32Of(QByteArrayView(out.constData() + start, static_cast<qsizetype>(length) - 4));
  putU32(p, crc);
  return static_cast<std::uint32_t>(length);
}

AppError unsupportedKeyTypeError() {
  return AppError(QStringLiteral("BOX_CORRUPTED"), QStringLiteral("Unsupported key type. Frame might be corrupted."));
}

namespace {

// Whether the value whose tag byte is at `at` ends before the check sum at `bodyEnd`.
bool valueFits(const char* frame, qint64 at, qint64 bodyEnd) {
  const qint64 room = bodyEnd - at - 1;
  switch (static_cast<std::uint8_t>(frame[at])) {
    case static_cast<std::uint8_t>(ValueTag::Integer):
    case static_cast<std::uint8_t>(ValueTag::Double): return room >= 8;
    case static_cast<std::uint8_t>(ValueTag::Bool): return room >= 1;
    case static_cast<std::uint8_t>(ValueTag::Text):
      return room >= 4 && static_cast<qint64>(getU32(frame + at + 1)) <= room - 4;
    default: return true;  // null, or a tag whose payload runs to the check sum
  }
}

// Decodes a value that valueFits() accepted, starting at its tag byte.
StoredValue decodeValue(const char* at) {
  StoredValue v;
  switch (static_cast<std::uint8_t>(*at)) {
    case static_cast<std::uint8_t>(ValueTag::Null): v.kind = StoredValue::Kind::Null; break;
    case static_cast<std::uint8_t>(ValueTag::Integer):
    case static_cast<std::uint8_t>(ValueTag::Double): {
      const std::uint64_t bits = qFromLittleEndian<std::uint64_t>(at + 1);
      v.kind = StoredValue::Kind::Number;
      std::memcpy(&v.number, &bits, 8);
      break;
    }
    case static_cast<std::uint8_t>(ValueTag::Bool):
      v.kind = StoredValue::Kind::Bool;
      v.boolean = at[1] != 0;
      break;
    case static_cast<std::uint8_t>(ValueTag::Text):
      v.kind = StoredValue::Kind::Text;
      v.text = QString::fromUtf8(at + 5, static_cast<qsizetype>(getU32(at + 1)));
      break;
    default: v.kind = StoredValue::Kind::Other; break;
  }
  return v;
}

}  // namespace

Result<LoadedBox> loadFrames(QByteArrayView file) {
  LoadedBox box;
  const char* base = file.data();
  const qint64 end = file.size();
  KeyIndex& index = box.textKeys;
  char16_t wide[kMaxTextKeyBytes];
  QString decoded;  // keys that are not plain ASCII

  qint64 offset = 0;
  while (offset < end) {
    const qint64 left = end - offset;
    if (left < 4) break;
    const char* frame = base + offset;
    const std::uint32_t length = getU32(frame);
    if (length < kMinFrameLength || static_cast<qint64>(length) - 4 > left - 4) break;
    const qint64 bodyEnd = static_cast<qint64>(length) - 4;  // check sum position within the frame
    if (getU32(frame + bodyEnd) != crc32Of(QByteArrayView(frame, bodyEnd))) break;

    constexpr qint64 pos = 4;
    if (pos >= bodyEnd) break;  // no room for a key
    const auto keyType = static_cast<std::uint8_t>(frame[pos]);
    if (keyType == kIntKey) {
      const qint64 keyEnd = pos + 1 + 4;
      if (keyEnd > bodyEnd) break;  // key runs past the frame
      const auto key = qFromLittleEndian<std::uint32_t>(frame + pos + 1);
      if (keyEnd == bodyEnd) {  // deletion frame
        if (box.intKeys.remove(key) > 0) ++box.deletedEntries;
      } else {
        if (!valueFits(frame, keyEnd, bodyEnd)) break;  // payload runs past the frame
        auto it = box.intKeys.find(key);
        IndexEntry entry{decodeValue(frame + keyEnd), offset, length};
        if (it == box.intKeys.end()) {
          box.intKeys.insert(key, std::move(entry));
        } else {
          *it = std::move(entry);
          ++box.deletedEntries;
        }
      }
      offset += length;
      continue;
    }
    if (keyType != kTextKey) return Failure{unsupportedKeyTypeError()};
    if (pos + 2 > bodyEnd) break;
    const auto keyBytes = static_cast<std::uint8_t>(frame[pos + 1]);
    const qint64 keyEnd = pos + 2 + keyBytes;
    if (keyEnd > bodyEnd) break;  // key runs past the frame

    // The key as UTF-16, as lookups see it: ASCII is widened in place, anything else decoded.
    const char* keyUtf8 = frame + pos + 2;
    unsigned char high = 0;
    for (int i = 0; i < keyBytes; ++i) {
      const auto c = static_cast<unsigned char>(keyUtf8[i]);
      high |= c;
      wide[i] = c;
    }
    QStringView key(wide, keyBytes);
    if (high & 0x80) {
      decoded = QString::fromUtf8(keyUtf8, keyBytes);
      key = decoded;
    }

    const std::uint32_t hash = KeyIndex::hashOf(key);
    if (keyEnd == bodyEnd) {  // deletion frame
      if (index.take(key, hash)) ++box.deletedEntries;
    } else {
      if (!valueFits(frame, keyEnd, bodyEnd)) break;  // payload runs past the frame
      auto [entry, added] = index.findOrInsert(key, hash);
      // Two byte sequences that decode to one text (invalid UTF-8) are one key: the later wins.
      if (!added) ++box.deletedEntries;
      entry->offset = offset;
      entry->length = length;
      entry->valueAt = static_cast<std::uint16_t>(keyEnd);
    }
    offset += length;
  }
  box.validLength = offset;

  // Values are decoded once, for the frames that stayed live.
  for (auto& e : index.entries()) e.value = decodeValue(base + e.offset + e.valueAt);
  return Success{std::move(box)};
}

}  // namespace tarnek::kvs
