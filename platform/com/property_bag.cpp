// A property bag in memory.
#include <new>

#include "quorlin/platform/oleauto.h"
#include "quorlin/platform/typelib.h"

namespace quorlin::com {

ComPtr<MemoryPropertyBag> MemoryPropertyBag::create() {
  return ComPtr<MemoryPropertyBag>::adopt(new MemoryPropertyBag);
}

// The vt that the caller sets chooses the result. VT_EMPTY copies the stored value as it is, and
// any other type converts it, so a VT_I4 read of "3.5" gives 4. The vt is saved because
// VariantClear resets it. An unknown name gives E_INVALIDARG.
HRESULT MemoryPropertyBag::Read(const char* name, VARIANT* value, IUnknown*) {
  if (!name || !value) return E_POINTER;
  const Entry* entry = find(name);
  if (!entry) return E_INVALIDARG;
  const VARTYPE wanted = value->vt;
  VariantClear(value);
  return wanted == VT_EMPTY ? VariantCopy(value, &entry->value)
                            : VariantChangeType(value, &entry->value, 0, wanted);
}

// An existing name, matched through sameName, has its value replaced in place and keeps its
// first-written spelling and position. A new name is appended. Allocation failure comes back as
// E_OUTOFMEMORY.
HRESULT MemoryPropertyBag::Write(const char* name, const VARIANT* value) {
  if (!name || !value) return E_POINTER;
  try {
    if (Entry* entry = find(name)) {
      entry->value = Variant(*value);
      return S_OK;
    }
    entries_.push_back({name, Variant(*value)});
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

std::vector<std::string> MemoryPropertyBag::names() const {
  std::vector<std::string> result;
  for (const Entry& entry : entries_) result.push_back(entry.name);
  return result;
}

// An unknown name yields an empty Variant rather than an error.
Variant MemoryPropertyBag::value(std::string_view name) const {
  const Entry* entry = find(name);
  return entry ? entry->value : Variant();
}

// A linear search that returns the first entry whose name matches.
MemoryPropertyBag::Entry* MemoryPropertyBag::find(std::string_view name) {
  for (Entry& entry : entries_)
    if (sameName(entry.name, name)) return &entry;
  return nullptr;
}

const MemoryPropertyBag::Entry* MemoryPropertyBag::find(std::string_view name) const {
  for (const Entry& entry : entries_)
    if (sameName(entry.name, name)) return &entry;
  return nullptr;
}

}  // namespace quorlin::com
