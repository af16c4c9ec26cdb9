#pragma once

#include <QMap>
#include <QString>
#include <QVector>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tarnek {

// One per-field validation problem reported by the service.
struct ValidationDetail {
  QString field;
  QString code;
  QMap<QString, double> params;

  // A detail from a JSON value: absent unless it is an object with text `field` and `code`.
  // Only numeric entries of a `params` object are kept (booleans are not numbers).
  static std::optional<ValidationDetail> tryParse(const nlohmann::ordered_json& value);

  QString toString() const;  // "ValidationDetail(field: code)"
  bool operator==(const ValidationDetail&) const = default;
};

// An error with an upper-case code, a default message and the service's structured extras.
// Copies share one identity: two errors are equal only when one is a copy of the other.
class AppError : public std::exception {
 public:
  AppError(QString code, QString message, std::optional<nlohmann::ordered_json> details = std::nullopt,
           QVector<ValidationDetail> validation = {}, QMap<QString, double> params = {});

  const QString& code() const { return d_->code; }
  const QString& message() const { return d_->message; }
  const std::optional<nlohmann::ordered_json>& details() const { return d_->details; }
  const QVector<ValidationDetail>& validation() const { return d_->validation; }
  const QMap<QString, double>& params() const { return d_->params; }

  QString toString() const;  // "AppError(CODE: message)"
  const char* what() const noexcept override { return d_->what.c_str(); }

  // Identity, not contents.
  bool operator==(const AppError& other) const { return d_ == other.d_; }
  bool sameIdentity(const AppError& other) const { return d_ == other.d_; }

 private:
  struct Data {
    QString code;
    QString message;
    std::optional<nlohmann::ordered_json> details;
    QVector<ValidationDetail> validation;
    QMap<QString, double> params;
    std::string what;
  };
  std::shared_ptr<const Data> d_;
};

}  // namespace tarnek
