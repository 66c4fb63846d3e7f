// A small result type: a value, or an error that says what kind of thing went
// wrong and, in words, what and where.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

namespace quorlin {

// Why something failed, so that callers and tests can tell reasons apart
// without reading the words.
enum class ErrorKind : uint8_t {
  NotOfFormat,  // not a file of the format asked about: another filter may read it
  CutShort,     // the data end before what they announce
  OverLimit,    // a size or count past what is read or can be held
  Malformed,    // of the format, but breaking its rules
  OutOfMemory,  // an allocation or a lock failed
  Stopped,      // the caller asked to stop
  InputOutput,  // a file could not be opened, positioned, read or written
};

const char* errorKindName(ErrorKind kind);

struct Error {
  ErrorKind kind = ErrorKind::Malformed;
  std::string message;
};

template <class T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::move(value)) {}
  Expected(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

// For operations that give nothing back but may fail.
struct Done {};
using Status = Expected<Done>;
inline Status ok() { return Done{}; }

inline Error fail(ErrorKind kind, std::string message) { return Error{kind, std::move(message)}; }

// The same error with where it happened put before its words: "tile 12: ...".
inline Error within(const std::string& where, Error error) {
  error.message = where + ": " + error.message;
  return error;
}

// A count with its thousands grouped, as messages show it: 40312 is "40,312".
inline std::string groupedNumber(uint64_t value) {
  std::string digits = std::to_string(value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

inline const char* errorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotOfFormat: return "not of the format";
    case ErrorKind::CutShort: return "cut short";
    case ErrorKind::OverLimit: return "over a limit";
    case ErrorKind::Malformed: return "malformed";
    case ErrorKind::OutOfMemory: return "out of memory";
    case ErrorKind::Stopped: return "stopped";
    case ErrorKind::InputOutput: return "input/output";
  }
  return "unknown";
}

inline std::ostream& operator<<(std::ostream& out, ErrorKind kind) { return out << errorKindName(kind); }

}  // namespace quorlin
