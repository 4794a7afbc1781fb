// A step's result or its refusal, as one value (a refusal is never thrown).
#pragma once

#include <utility>
#include <variant>

#include "converters/refusal.h"

namespace converters {

template <typename T>
class Checked {
 public:
  Checked(T value) : result_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Checked(Refusal refusal) : result_(std::move(refusal)) {}  // NOLINT(google-explicit-constructor)

  bool refused() const { return std::holds_alternative<Refusal>(result_); }
  const Refusal& refusal() const { return std::get<Refusal>(result_); }
  T& value() { return std::get<T>(result_); }
  const T& value() const { return std::get<T>(result_); }

 private:
  std::variant<T, Refusal> result_;
};

}  // namespace converters
