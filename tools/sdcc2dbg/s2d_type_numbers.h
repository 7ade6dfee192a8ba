// The numbers of a debug format's type records, given as the types are met:
// a scalar has the format's fixed number, a struct the number its encoder
// gave it before writing any record, and a pointer, array or function type a
// number of its own the first time it is met, when the format's record for it
// is written. A type the format cannot say (a long long, a bit, an array of
// unknown size, and what holds one of them) has no number.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {

// `Format` derives from TypeNumbers<Format, Number> and gives:
//   Number scalar_number(Scalar)              the format's fixed numbers
//   Number struct_number(std::size_t index)   the struct's number
//   Number new_number()                       the next free number
//   Number pointer_to(Number target)
//   Number array_of(Number element, const Type& t, std::size_t from)
//                                             t.steps[from] is the array
//   Number function_returning(std::optional<Number> result)
// The last three write the type's record, through user_type() to write it
// once.
template <typename Format, typename Number>
class TypeNumbers {
 public:
  // The number of `t` from its step `from`; nothing when the format cannot
  // say it.
  std::optional<Number> number(const Type& t, std::size_t from = 0) {
    if (from == t.steps.size()) {
      const Scalar scalar = scalar_of(t);
      if (scalar == Scalar::None) return std::nullopt;
      if (scalar == Scalar::Struct) return format().struct_number(t.struct_index);
      return format().scalar_number(scalar);
    }
    const Step& s = t.steps[from];
    switch (s.kind) {
      case Step::Kind::Pointer: {
        const auto target = number(t, from + 1);
        if (!target) return std::nullopt;
        return format().pointer_to(*target);
      }
      case Step::Kind::Array: {
        if (s.count == 0) return std::nullopt;  // no upper bound to write
        const auto element = number(t, from + 1);
        if (!element) return std::nullopt;
        return format().array_of(*element, t, from);
      }
      case Step::Kind::Function:
        // a function that a pointer points to: its parameters are not recorded
        return format().function_returning(number(t, from + 1));
    }
    return std::nullopt;
  }

 protected:
  // The number of the user type `key`: the first time a new number, whose
  // record `make` writes.
  template <typename Make>
  Number user_type(const std::string& key, Make make) {
    if (const auto it = numbers_.find(key); it != numbers_.end()) return it->second;
    const Number n = format().new_number();
    numbers_.emplace(key, n);
    make(n);
    return n;
  }
  // Starts a numbering anew (a format that numbers each module by itself).
  void forget_user_types() { numbers_.clear(); }

 private:
  Format& format() { return static_cast<Format&>(*this); }

  std::map<std::string, Number> numbers_;
};

}  // namespace sdcc2dbg
