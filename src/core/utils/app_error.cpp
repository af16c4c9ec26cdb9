/*
 * Reads validation details out of service JSON and builds the error object that carries them.
 * Parsing answers nullopt for an unusable value, while an error gathers its data once and
 * afterwards only shares it among copies.
 */
#include "core/utils/app_error.h"

namespace tarnek {

std::optional<ValidationDetail> ValidationDetail::tryParse(const nlohmann::ordered_json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto field = value.find("field");
  const auto code = value.find("code");
  // The end checks come first because a missing member has no value to ask for its type.
  if (field == value.end() || code == value.end() || !field->is_string() || !code->is_string()) {
    return std::nullopt;
  }
  ValidationDetail detail;
  detail.field = QString::fromStdString(field->get<std::string>());
  detail.code = QString::fromStdString(code->get<std::string>());
  const auto params = value.find("params");
  // Missing or unsuitable `params` do not reject the detail. {"min": 3, "flag": true} keeps only
  // min, as 3.0.
  if (params != value.end() && params->is_object()) {
    for (const auto& [key, v] : params->items()) {
      if (v.is_number()) detail.params.insert(QString::fromStdString(key), v.get<double>());
    }
  }
  return detail;
}

QString ValidationDetail::toString() const {
  return QStringLiteral("ValidationDetail(%1: %2)").arg(field, code);
}

AppError::AppError(QString code, QString message, std::optional<nlohmann::ordered_json> details,
                   QVector<ValidationDetail> validation, QMap<QString, double> params) {
  auto data = std::make_shared<Data>();
  data->code = std::move(code);
  data->message = std::move(message);
  data->details = std::move(details);
  data->validation = std::move(validation);
  data->params = std::move(params);
  // The text is built from the stored fields because the parameters have been moved from. Storing
  // it keeps the pointer from what() valid as long as a copy of the error holds this data.
  data->what = QStringLiteral("AppError(%1: %2)").arg(data->code, data->message).toStdString();
  d_ = std::move(data);
}

QString AppError::toString() const { return QString::fromStdString(d_->what); }

}  // namespace tarnek
