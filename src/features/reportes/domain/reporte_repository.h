#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <array>

#include "core/l10n/connection_texts.h"
#include "core/utils/result.h"

namespace tarnek {

// One kind of report: the key sent and its label.
struct ReporteKind {
  const char* key;
  TextPair label;
};

// The kinds in display order.
inline constexpr std::array<ReporteKind, 4> kReporteKinds{{
    {"Fallo", {"Something is broken", "Algo no funciona"}},
    {"Duda", {"I have a question", "Tengo una duda"}},
    {"Idea", {"I have a suggestion", "Se me ocurre una mejora"}},
    {"Pago", {"A problem with my payment", "Un problema con mi pago"}},
}};

// Sends a problem report to the service.
class ReporteRepository {
 public:
  virtual ~ReporteRepository() = default;
  // Success when the service accepted the post; otherwise the REST client's error.
  virtual QCoro::Task<Result<void>> enviar(QString mensaje, QString tipo) = 0;
};

}  // namespace tarnek
