#include "core/storage/kv_frame.h"

#include <QtEndian>
#include <cstring>
#include <string_view>
#include <unordered_map>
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
  std::memcpy(p, keyUtf8.data(), static_cast<std::size_t>(keyUtf8.size()));
  p += keyUtf8.size();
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
        std::memcpy(p, textUtf8.constData(), static_cast<std::size_t>(textUtf8.size()));
        p += textUtf8.size();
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

// Where a live frame's value lies, decoded once the whole file is read.
struct Slot {
  qint64 offset;
  std::uint32_t length;
  std::uint8_t tag;
  qint64 payload;       // offset of the payload in the file
  std::uint32_t size;   // payload bytes (text)
};

StoredValue decodeValue(const char* base, const Slot& s) {
  StoredValue v;
  const char* p = base + s.payload;
  switch (s.tag) {
    case static_cast<std::uint8_t>(ValueTag::Null): v.kind = StoredValue::Kind::Null; break;
    case static_cast<std::uint8_t>(ValueTag::Integer):
    case static_cast<std::uint8_t>(ValueTag::Double): {
      const std::uint64_t bits = qFromLittleEndian<std::uint64_t>(p);
      v.kind = StoredValue::Kind::Number;
      std::memcpy(&v.number, &bits, 8);
      break;
    }
    case static_cast<std::uint8_t>(ValueTag::Bool):
      v.kind = StoredValue::Kind::Bool;
      v.boolean = *p != 0;
      break;
    case static_cast<std::uint8_t>(ValueTag::Text):
      v.kind = StoredValue::Kind::Text;
      v.text = QString::fromUtf8(p, static_cast<qsizetype>(s.size));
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
  // Keyed by the raw key bytes (type byte included), pointing into `file`: no copy per frame.
  std::unordered_map<std::string_view, Slot> live;
  live.reserve(static_cast<std::size_t>(std::min<qint64>(end / 32 + 16, 1 << 20)));

  qint64 offset = 0;
  while (offset < end) {
    const qint64 left = end - offset;
    if (left < 4) break;
    const char* frame = base + offset;
    const std::uint32_t length = getU32(frame);
    if (length < kMinFrameLength || static_cast<qint64>(length) - 4 > left - 4) break;
    const qint64 bodyEnd = static_cast<qint64>(length) - 4;  // check sum position within the frame
    if (getU32(frame + bodyEnd) != crc32Of(QByteArrayView(frame, bodyEnd))) break;

    const qint64 pos = 4;
    if (pos >= bodyEnd) break;  // no room for a key
    const auto keyType = static_cast<std::uint8_t>(frame[pos]);
    qint64 keyEnd;
    if (keyType == kIntKey) {
      keyEnd = pos + 1 + 4;
    } else if (keyType == kTextKey) {
      if (pos + 2 > bodyEnd) break;
      keyEnd = pos + 2 + static_cast<std::uint8_t>(frame[pos + 1]);
    } else {
      return Failure{unsupportedKeyTypeError()};
    }
    if (keyEnd > bodyEnd) break;  // key runs past the frame
    const std::string_view key(frame + pos, static_cast<std::size_t>(keyEnd - pos));

    if (keyEnd == bodyEnd) {  // deletion frame
      if (live.erase(key) > 0) ++box.deletedEntries;
    } else {
      Slot slot{offset, length, static_cast<std::uint8_t>(frame[keyEnd]), offset + keyEnd + 1, 0};
      const qint64 room = bodyEnd - keyEnd - 1;
      bool fits = true;
      switch (slot.tag) {
        case static_cast<std::uint8_t>(ValueTag::Integer):
        case static_cast<std::uint8_t>(ValueTag::Double): fits = room >= 8; break;
        case static_cast<std::uint8_t>(ValueTag::Bool): fits = room >= 1; break;
        case static_cast<std::uint8_t>(ValueTag::Text):
          if (room < 4) {
            fits = false;
          } else {
            slot.size = getU32(frame + keyEnd + 1);
            slot.payload += 4;
            fits = static_cast<qint64>(slot.size) <= room - 4;
          }
          break;
        default: break;  // null, or a tag whose payload runs to the check sum
      }
      if (!fits) break;  // payload runs past the frame
      auto [it, inserted] = live.try_emplace(key, slot);
      if (!inserted) {
        it->second = slot;
        ++box.deletedEntries;
      }
    }
    offset += length;
  }
  box.validLength = offset;

  box.textKeys.reserve(static_cast<qsizetype>(live.size()));
  for (const auto& [key, slot] : live) {
    IndexEntry entry{decodeValue(base, slot), slot.offset, slot.length};
    if (static_cast<std::uint8_t>(key[0]) == kIntKey) {
      box.intKeys.emplace(qFromLittleEndian<std::uint32_t>(key.data() + 1), std::move(entry));
      continue;
    }
    const QString text = QString::fromUtf8(key.data() + 2, static_cast<qsizetype>(key.size() - 2));
    auto it = box.textKeys.find(text);
    if (it == box.textKeys.end()) {
      box.textKeys.emplace(text, std::move(entry));
    } else {
      // Two byte sequences that decode to one text (invalid UTF-8): the later frame wins.
      ++box.deletedEntries;
      if (entry.offset > it->offset) *it = std::move(entry);
    }
  }
  return Success{std::move(box)};
}

}  // namespace tarnek::kvs
