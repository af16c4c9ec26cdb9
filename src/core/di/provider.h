#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace tarnek {

// A lazily created, once-only object. A failed creation is never retried: the provider stays
// failed and rethrows its error on every access (no automatic retry).
template <class T>
class Provider {
 public:
  using Factory = std::function<std::unique_ptr<T>()>;

  Provider() = default;
  explicit Provider(Factory factory) : factory_(std::move(factory)) {}

  T& get() {
    if (object_) return *object_;
    if (error_) std::rethrow_exception(error_);
    if (creating_) throw std::logic_error("provider depends on itself");
    creating_ = true;
    try {
      object_ = factory_();
    } catch (...) {
      error_ = std::current_exception();
      creating_ = false;
      throw;
    }
    creating_ = false;
    if (!object_) {
      error_ = std::make_exception_ptr(std::logic_error("provider created nothing"));
      std::rethrow_exception(error_);
    }
    return *object_;
  }
  T* getIfCreated() const { return object_.get(); }
  bool failed() const { return static_cast<bool>(error_); }
  bool created() const { return static_cast<bool>(object_); }

 private:
  Factory factory_;
  std::unique_ptr<T> object_;
  std::exception_ptr error_;
  bool creating_ = false;
};

}  // namespace tarnek
