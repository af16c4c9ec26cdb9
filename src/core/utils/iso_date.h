#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace tarnek {

// ISO-8601 date-time reader: "YYYY-MM-DD", optionally followed by 'T' or ' ' and
// "hh:mm[:ss[.fraction]]", optionally followed by "Z", "±hh", "±hh:mm" or "±hhmm".
// Without a zone the time is local. Impossible dates (2025-02-30) and times give nullopt.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

// Local ISO form with microseconds and no zone: "2025-03-05T09:07:03.123000".
QString toLocalIsoMicros(const QDateTime& dateTime);

}  // namespace tarnek
