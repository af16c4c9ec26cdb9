#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/storage/kv_index.h"
#include "core/storage/kv_value.h"
#include "core/utils/result.h"

// The box file format: frames back to back, little-endian, each
//   u32 length L (whole frame) | key | value (absent in a deletion frame) | u32 CRC-32 of the first L-4 bytes
// key   = 0x00 u32 | 0x01 u8 n, n bytes UTF-8
// value = tag byte + payload: 0 null, 1 integer (as double), 2 double, 3 bool (1 byte), 4 text (u32 n, n bytes)
namespace tarnek::kvs {

inline constexpr std::uint8_t kIntKey = 0x00;
inline constexpr std::uint8_t kTextKey = 0x01;
inline constexpr int kMaxTextKeyBytes = 255;
inline constexpr std::uint32_t kMinFrameLength = 8;  // length field + check sum

enum class ValueTag : std::uint8_t { Null = 0, Integer = 1, Double = 2, Bool = 3, Text = 4 };

std::uint32_t crc32Of(QByteArrayView bytes);

// Appends one frame with a text key to `out`; `value` absent makes a deletion frame. The key must
// be at most kMaxTextKeyBytes of UTF-8 (callers check). Answers the frame's length.
std::uint32_t appendFrame(QByteArray& out, QByteArrayView keyUtf8, const StoredValue* value);

struct LoadedBox {
  KeyIndex textKeys;
  QHash<std::uint32_t, IndexEntry> intKeys;  // never written by this client; kept for compaction
  std::uint64_t deletedEntries = 0;
  qint64 validLength = 0;  // end of the last whole frame: the file is cut here when shorter than it is
};

// Reads every frame of a box file. Damage (short or over-long length, wrong check sum, a key or
// payload running past its frame) stops the load: the frames before it count, the rest is the tail
// to cut. A frame with a sound check sum and an unknown key type fails the whole load.
Result<LoadedBox> loadFrames(QByteArrayView file);

AppError unsupportedKeyTypeError();

}  // namespace tarnek::kvs
