// Writes the wrapper class of one class of a type library: a class named T
// followed by the class's name, derived from the demo's OleControl, with a
// getter and a setter per property of its default interface that reach the
// property by its DISPID with its declared type, a function per method, the
// library's enumerations as C++ enumerations, and one handler member per
// event of its default source, called with the event's typed arguments.
#pragma once

#include <string>

#include <variant>
#include "quorlin/platform/typelib.h"

namespace quorlin::typelib_wrapper {

struct WrapperFiles {
  std::string header;
  std::string source;
};

// `headerName` is what the source includes. Fails when the library has no
// class of that name, a member's type has no C++ counterpart, or two
// enumeration values share a name.
// The files, or the reason there are none.
std::variant<WrapperFiles, std::string> writeWrapper(const com::TypeLibrary& library, std::string_view className,
                                    const std::string& headerName);

}  // namespace quorlin::typelib_wrapper
