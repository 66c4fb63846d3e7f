// Pointer handles: record fields of 32 bits that must carry a pointer (a
// callback, the control's context) hold a handle that the runtime resolves.
#include "handle_table.h"
#include "quorlin/platform/kernel.h"

namespace quorlin::platform {
namespace {

class PointerObject final : public HandleObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::Pointer;
  explicit PointerObject(void* target) : pointer(target) {}
  HandleKind kind() const noexcept override { return HANDLE_KIND; }
  void* const pointer;
};

}  // namespace
}  // namespace quorlin::platform

using namespace quorlin::platform;

extern "C" {

DWORD WINAPI QuorlinRegisterPointer(void* pointer) {
  if (!pointer) return 0;
  const DWORD handle = HandleTable::instance().add(std::make_shared<PointerObject>(pointer));
  if (handle == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

void* WINAPI QuorlinResolvePointer(DWORD handle) {
  if (handle == 0) return nullptr;
  auto object = HandleTable::instance().find<PointerObject>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object->pointer;
}

BOOL WINAPI QuorlinReleasePointer(DWORD handle) {
  if (!HandleTable::instance().remove(handle, HandleKind::Pointer)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
