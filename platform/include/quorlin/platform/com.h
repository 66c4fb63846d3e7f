// The runtime's component object model: reference-counted interfaces found by
// QueryInterface, result codes, class factories, connection points for
// events, memory streams and the persistence interfaces. Only what the
// control and its hosts need; every GUID is this system's own.
#pragma once

#include <cstdint>
#include <utility>

#include "quorlin/platform/win_types.h"

using HRESULT = int32_t;
using SCODE = HRESULT;
using ULONG = uint32_t;
using LCID = DWORD;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;

constexpr HRESULT makeHresult(uint32_t code) { return static_cast<HRESULT>(code); }
constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = makeHresult(0x80004001);
constexpr HRESULT E_NOINTERFACE = makeHresult(0x80004002);
constexpr HRESULT E_POINTER = makeHresult(0x80004003);
constexpr HRESULT E_FAIL = makeHresult(0x80004005);
constexpr HRESULT E_UNEXPECTED = makeHresult(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = makeHresult(0x8007000E);
constexpr HRESULT E_INVALIDARG = makeHresult(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = makeHresult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = makeHresult(0x80040111);
constexpr HRESULT CONNECT_E_NOCONNECTION = makeHresult(0x80040200);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = makeHresult(0x80040202);
constexpr HRESULT STG_E_INVALIDFUNCTION = makeHresult(0x80030001);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = makeHresult(0x80030008);
constexpr HRESULT STG_E_INVALIDPOINTER = makeHresult(0x80030009);
constexpr HRESULT STG_E_WRITEFAULT = makeHresult(0x8003001D);
constexpr HRESULT STG_E_READFAULT = makeHresult(0x8003001E);
constexpr HRESULT STG_E_MEDIUMFULL = makeHresult(0x80030070);

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};

// The runtime's interface identifiers.
inline constexpr IID IID_IUnknown{0xf2688e4b, 0xace4, 0x4f89, {0xb3, 0xf8, 0x24, 0xe5, 0x1a, 0xf5, 0x9b, 0x5a}};
inline constexpr IID IID_IDispatch{0x99f76f06, 0x8ce1, 0x4ba7, {0xbf, 0x78, 0xc0, 0xd5, 0xae, 0x36, 0x5d, 0xd6}};
inline constexpr IID IID_IClassFactory{0x93bdbafc, 0x015c, 0x49d5, {0xa1, 0x3c, 0xe0, 0x74, 0xde, 0x62, 0xdd, 0x1d}};
inline constexpr IID IID_IConnectionPointContainer{0x5976e072, 0xefde, 0x4495, {0xa9, 0x49, 0x3d, 0x58, 0xa9, 0x00, 0x1c, 0x06}};
inline constexpr IID IID_IConnectionPoint{0x0cab3d40, 0x5167, 0x4616, {0x83, 0xd2, 0x81, 0x8a, 0x64, 0xc6, 0x4e, 0x40}};
inline constexpr IID IID_IStream{0xe0ccbab3, 0x63ad, 0x4387, {0x90, 0xe2, 0x4c, 0x2f, 0xd6, 0xa1, 0xd6, 0x62}};
inline constexpr IID IID_IPropertyBag{0xa8ef1813, 0xc324, 0x4275, {0xba, 0x2f, 0x8e, 0x89, 0x9a, 0xe7, 0xaa, 0x58}};
inline constexpr IID IID_IPersistStreamInit{0x0439c19a, 0x8991, 0x4e6d, {0xbd, 0xfa, 0xce, 0x64, 0x9c, 0x2d, 0xca, 0xbd}};
inline constexpr IID IID_IPersistPropertyBag{0xc651c766, 0xfa70, 0x4ef5, {0xa9, 0x49, 0x2f, 0x8b, 0xd2, 0xe9, 0x2e, 0x1e}};
inline constexpr IID IID_IPicture{0xf5342744, 0x32dc, 0x44c3, {0xa1, 0x3c, 0x08, 0x67, 0xe0, 0xe6, 0x59, 0x0a}};
inline constexpr IID IID_IPictureDisp{0xfcea4c99, 0x9a32, 0x44d9, {0x9d, 0x50, 0xc4, 0x21, 0x33, 0x15, 0xf6, 0xa9}};
inline constexpr IID IID_IProvideClassInfo{0xc37250cc, 0x6562, 0x41f7, {0xb5, 0xdf, 0xcf, 0xbe, 0xb4, 0xd4, 0x5d, 0xc6}};
inline constexpr IID IID_IControlSite{0x123b939e, 0x5b8a, 0x4052, {0xbd, 0x78, 0x1b, 0x5b, 0x6d, 0x19, 0x8a, 0x0a}};
inline constexpr IID IID_IControlEmbedding{0x8bc75c7d, 0xc1c3, 0x42cb, {0xa2, 0x7b, 0x62, 0x77, 0x0c, 0x0f, 0x1c, 0x21}};

// Every interface derives from IUnknown. Objects are destroyed by their last
// Release, never by delete through an interface pointer.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// ---- streams ----
constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// The stream's statistics this runtime keeps: its size in bytes.
struct STATSTG {
  ULONGLONG cbSize;
};

struct IStream : IUnknown {
  // Reads up to `count` bytes; fewer at the end of the stream (S_FALSE then when none).
  virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
  virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) = 0;
  virtual HRESULT SetSize(ULONGLONG size) = 0;
  virtual HRESULT Stat(STATSTG* statistics, DWORD flags) = 0;

 protected:
  ~IStream() = default;
};

struct IPersistStreamInit : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
  // S_OK when the object changed since it was last saved, else S_FALSE.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(ULONGLONG* size) = 0;
  virtual HRESULT InitNew() = 0;

 protected:
  ~IPersistStreamInit() = default;
};

// ---- connection points: a host advises a sink on an object's event interface ----
struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  // E_UNEXPECTED once the object that made the connection point is gone.
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // The sink must answer the event interface or IDispatch; cookies start at 1.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

// Connection points are found by their interface; enumerating them is not offered.
struct IConnectionPointContainer : IUnknown {
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

extern "C" {

// A stream over a movable memory block. `block` 0 makes a new empty block;
// otherwise the stream starts with the block's bytes. With `deleteOnRelease`
// the stream frees the block at its last Release.
QUORLIN_EXPORT HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease,
                                                    IStream** stream);
// The block behind a stream made by CreateStreamOnHGlobal; it may be larger
// than the stream (Stat tells the stream's size).
QUORLIN_EXPORT HRESULT WINAPI GetHGlobalFromStream(IStream* stream, HGLOBAL* block);

}  // extern "C"

namespace quorlin::com {

// Owns one reference to an interface.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over a reference the caller already holds.
  static ComPtr adopt(T* pointer) {
    ComPtr result;
    result.pointer_ = pointer;
    return result;
  }
  // Adds a reference of its own.
  static ComPtr share(T* pointer) {
    if (pointer) pointer->AddRef();
    return adopt(pointer);
  }
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  T& operator*() const { return *pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  void reset() {
    if (T* old = std::exchange(pointer_, nullptr)) old->Release();
  }
  // Gives the reference to the caller.
  T* detach() { return std::exchange(pointer_, nullptr); }
  // For out parameters: releases what is held and exposes the slot.
  T** put() {
    reset();
    return &pointer_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }

  template <class U>
  ComPtr<U> query(REFIID iid) const {
    ComPtr<U> result;
    if (pointer_) pointer_->QueryInterface(iid, result.putVoid());
    return result;
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace quorlin::com
