#include "wrapper_writer.h"

#include <cstdio>
#include <optional>
#include <set>
#include <sstream>

namespace quorlin::typelib_wrapper {
namespace {

using com::MemberKind;
using com::TypeLibCoClass;
using com::TypeLibInterface;
using com::TypeLibMember;
using com::TypeLibrary;

// How one automation type looks in C++: the declared type, the converter
// that reads it out of a VARIANT, and how a value becomes a Variant.
struct CppType {
  std::string name;
  std::string reader;  // a function of OleControl taking a VARIANT
  std::string writer;  // a pattern in which % stands for the value
};

std::optional<CppType> cppTypeOf(VARTYPE type) {
  switch (type) {
    case VT_I2: return CppType{"int16_t", "toShort", "quorlin::com::Variant(static_cast<int16_t>(%))"};
    case VT_I4: return CppType{"int32_t", "toLong", "quorlin::com::Variant(static_cast<int32_t>(%))"};
    case VT_UI4: return CppType{"uint32_t", "toUnsigned", "quorlin::com::Variant(static_cast<uint32_t>(%))"};
    case VT_BOOL: return CppType{"bool", "toBool", "quorlin::com::Variant(static_cast<bool>(%))"};
    case VT_R8: return CppType{"double", "toDouble", "quorlin::com::Variant(static_cast<double>(%))"};
    case VT_BSTR: return CppType{"QString", "toText", "textVariant(%)"};
    case VT_DISPATCH:
      return CppType{"quorlin::com::ComPtr<IDispatch>", "toDispatch", "quorlin::com::Variant::dispatch((%).get())"};
    default: return std::nullopt;
  }
}

std::string guidInitialiser(const GUID& guid) {
  char text[96];
  std::snprintf(text, sizeof text, "{0x%08x, 0x%04x, 0x%04x, {0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x}}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::string replaced(std::string pattern, const std::string& value) {
  const size_t at = pattern.find('%');
  return at == std::string::npos ? pattern : pattern.replace(at, 1, value);
}

std::string varTypeName(VARTYPE type) {
  switch (type) {
    case VT_I2: return "VT_I2";
    case VT_I4: return "VT_I4";
    case VT_UI4: return "VT_UI4";
    case VT_BOOL: return "VT_BOOL";
    case VT_R8: return "VT_R8";
    case VT_BSTR: return "VT_BSTR";
    case VT_DISPATCH: return "VT_DISPATCH";
    default: return "VT_EMPTY";
  }
}

class Writer {
 public:
  Writer(const TypeLibrary& library, const TypeLibCoClass& coclass, std::string headerName)
      : library_(library), coclass_(coclass), headerName_(std::move(headerName)),
        className_(std::string("T") + coclass.name) {}

  std::variant<WrapperFiles, std::string> write() {
    writeHeaderStart();
    if (!writeEnums()) return error_;
    writeClassStart();
    if (coclass_.defaultInterface && !writeDispatch(*coclass_.defaultInterface)) return error_;
    if (coclass_.defaultSource && !writeEvents(*coclass_.defaultSource)) return error_;
    writeEnd();
    return WrapperFiles{header_.str(), source_.str()};
  }

 private:
  // The member's type: an enumeration of the library when it names one.
  std::optional<CppType> typeOf(VARTYPE type, const char* typeName) {
    std::optional<CppType> cpp = cppTypeOf(type);
    if (cpp && type == VT_I2 && typeName && library_.findEnum(typeName)) {
      cpp->reader = "static_cast<" + std::string(typeName) + ">(" + cpp->reader;
      cpp->name = typeName;
    }
    return cpp;
  }
  static std::string read(const CppType& type, const std::string& value) {
    const bool isEnum = type.reader.starts_with("static_cast<");
    return type.reader + "(" + value + ")" + (isEnum ? ")" : "");
  }
  bool failed(const std::string& reason) {
    error_ = reason;
    return false;
  }

  void writeHeaderStart() {
    header_ << "// " << className_ << ": the container of the " << coclass_.name << " class of "
            << library_.name << " " << library_.majorVersion << "." << library_.minorVersion
            << ",\n// written by typelib_wrapper from the library the control's module embeds.\n"
            << "// Do not edit: the build writes it again.\n"
            << "#pragma once\n\n#include <cstdint>\n#include <functional>\n\n#include \"ole_control.h\"\n\n"
            << "namespace " << library_.name << " {\n\n";
    source_ << "// Written by typelib_wrapper: do not edit.\n#include \"" << headerName_ << "\"\n\n"
            << "namespace " << library_.name << " {\n\n";
  }

  bool writeEnums() {
    std::set<std::string> names;
    for (const com::TypeLibEnum& entry : library_.enums) {
      header_ << "enum " << entry.name << " : int16_t {\n";
      for (const com::TypeLibEnumValue& value : entry.values) {
        if (!names.insert(value.name).second)
          return failed(std::string("two enumeration values are named ") + value.name);
        header_ << "  " << value.name << " = " << value.value << ",\n";
      }
      header_ << "};\n\n";
    }
    return true;
  }

  void writeClassStart() {
    header_ << "// " << (coclass_.help ? coclass_.help : "") << " (" << coclass_.name << ")\n"
            << "class " << className_ << " : public quorlin::demo::OleControl {\n public:\n"
            << "  // Creates the control of the class that `progId` names, which must be this one.\n"
            << "  explicit " << className_ << "(const char* progId, QWidget* parent = nullptr);\n\n";
    source_ << "namespace {\nconstexpr CLSID CLASS_ID" << guidInitialiser(coclass_.clsid) << ";\n}  // namespace\n\n"
            << className_ << "::" << className_ << "(const char* progId, QWidget* parent)\n"
            << "    : quorlin::demo::OleControl(progId, CLASS_ID, parent) {}\n\n";
  }

  bool writeDispatch(const TypeLibInterface& dispatch) {
    header_ << "  // " << dispatch.name << "\n";
    for (const TypeLibMember& member : dispatch.members) {
      const bool written = member.kind == MemberKind::Property ? writeProperty(member) : writeMethod(member);
      if (!written) return false;
    }
    return true;
  }

  bool writeProperty(const TypeLibMember& member) {
    const std::optional<CppType> type = typeOf(member.vt, member.typeName);
    if (!type) return failed(std::string("the property ") + member.name + " has a type with no C++ counterpart");
    const std::string id = std::to_string(member.id);
    header_ << "  // " << member.help << " (DISPID " << id << ")\n"
            << "  " << type->name << " " << member.name << "() const;\n"
            << "  HRESULT Set" << member.name << "(" << parameterType(*type) << " value);\n";
    source_ << type->name << " " << className_ << "::" << member.name << "() const {\n"
            << "  return " << read(*type, "getProperty(" + id + ", " + varTypeName(member.vt) + ")") << ";\n}\n"
            << "HRESULT " << className_ << "::Set" << member.name << "(" << parameterType(*type)
            << " value) {\n  return setProperty(" << id << ", " << replaced(type->writer, "value") << ");\n}\n\n";
    return true;
  }

  bool writeMethod(const TypeLibMember& member) {
    const bool returnsNothing = member.vt == VT_VOID;
    const std::optional<CppType> result = returnsNothing ? CppType{"void", "", ""} : typeOf(member.vt, member.typeName);
    if (!result) return failed(std::string("the method ") + member.name + " returns a type with no C++ counterpart");
    std::string parameters, arguments;
    for (const com::TypeLibParam& param : member.params) {
      const std::optional<CppType> type = typeOf(param.vt, param.typeName);
      if (!type) return failed(std::string("a parameter of ") + member.name + " has a type with no C++ counterpart");
      parameters += (parameters.empty() ? "" : ", ") + parameterType(*type) + " " + param.name;
      arguments += (arguments.empty() ? "" : ", ") + replaced(type->writer, param.name);
    }
    const std::string call = "invokeMethod(" + std::to_string(member.id) + ", {" + arguments + "}, " +
                             varTypeName(returnsNothing ? VT_EMPTY : member.vt) + ")";
    header_ << "  // " << member.help << " (DISPID " << member.id << ")\n"
            << "  " << result->name << " " << member.name << "(" << parameters << ");\n";
    source_ << result->name << " " << className_ << "::" << member.name << "(" << parameters << ") {\n"
            << (returnsNothing ? "  " + call + ";\n" : "  return " + read(*result, call) + ";\n") << "}\n\n";
    return true;
  }

  bool writeEvents(const TypeLibInterface& events) {
    header_ << "\n  // " << events.name << ": set a handler to receive the event.\n";
    source_ << "void " << className_
            << "::invokeEvent(DISPID id, const std::vector<quorlin::com::Variant>& arguments) {\n"
            << "  switch (id) {\n";
    for (const TypeLibMember& event : events.members) {
      std::string parameters, arguments;
      size_t index = 0;
      for (const com::TypeLibParam& param : event.params) {
        const std::optional<CppType> type = typeOf(param.vt, param.typeName);
        if (!type) return failed(std::string("a parameter of ") + event.name + " has a type with no C++ counterpart");
        parameters += (parameters.empty() ? "" : ", ") + type->name + " " + param.name;
        arguments += std::string(arguments.empty() ? "" : ", ") + read(*type, "arguments[" + std::to_string(index++) + "]");
      }
      header_ << "  // " << event.help << " (DISPID " << event.id << ")\n"
              << "  std::function<void(" << parameters << ")> On" << event.name << ";\n";
      source_ << "    case " << event.id << ":\n"
              << "      if (On" << event.name << " && arguments.size() >= " << event.params.size() << ") On"
              << event.name << "(" << arguments << ");\n      break;\n";
    }
    source_ << "    default: break;\n  }\n}\n\n";
    header_ << "\n protected:\n"
            << "  void invokeEvent(DISPID id, const std::vector<quorlin::com::Variant>& arguments) override;\n";
    return true;
  }

  void writeEnd() {
    header_ << "};\n\n}  // namespace " << library_.name << "\n";
    source_ << "}  // namespace " << library_.name << "\n";
  }

  static std::string parameterType(const CppType& type) {
    return type.name == "QString" || type.name.starts_with("quorlin::") ? "const " + type.name + "&" : type.name;
  }

  const TypeLibrary& library_;
  const TypeLibCoClass& coclass_;
  std::string headerName_;
  std::string className_;
  std::ostringstream header_;
  std::ostringstream source_;
  std::string error_;
};

}  // namespace

std::variant<WrapperFiles, std::string> writeWrapper(const TypeLibrary& library, std::string_view className,
                                                     const std::string& headerName) {
  for (const TypeLibCoClass& coclass : library.classes)
    if (com::sameName(coclass.name, className)) return Writer(library, coclass, headerName).write();
  return std::string("the library ") + library.name + " has no class " + std::string(className);
}

}  // namespace quorlin::typelib_wrapper
