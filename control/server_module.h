// The control module as an in-process server: its two class factories, its
// count of live objects and locks, and its registration. One for the
// module's life, from load to unload.
#pragma once

#include <memory>

#include "quorlin/platform/object_factory.h"

namespace quorlin::control {

class ServerModule {
 public:
  static ServerModule& instance();

  HRESULT GetClassObject(const CLSID& clsid, REFIID iid, void** object);
  bool CanUnloadNow() const { return locks_.CanUnloadNow(); }
  // The type library, then every factory's entries; SELFREG_E_TYPELIB or
  // SELFREG_E_CLASS when a step fails. Each holds the hive's lock throughout,
  // so that a registration lands whole.
  HRESULT Register();
  HRESULT Unregister();

 private:
  ServerModule();
  ServerModule(const ServerModule&) = delete;
  ServerModule& operator=(const ServerModule&) = delete;
  HRESULT UpdateRegistryAll(bool registering);

  framework::ServerLocks locks_;
  std::unique_ptr<framework::COleObjectFactory> control_;
  std::unique_ptr<framework::COleObjectFactory> page_;
};

}  // namespace quorlin::control
