/*
 * Implements one connection point for one outgoing interface. It keeps the sinks clients advise,
 * in the order they came, and each sink gets a cookie that counts up. Its owner reads copies of
 * the sink list in order to call them. disconnect drops the container link and every sink, after
 * which GetConnectionPointContainer reports E_UNEXPECTED.
 */
#include "quorlin/platform/connection_point.h"

#include <algorithm>

namespace quorlin::com {

ComPtr<ConnectionPoint> ConnectionPoint::create(IConnectionPointContainer* container,
                                                const IID& iid) {
  return ComPtr<ConnectionPoint>::adopt(new ConnectionPoint(container, iid));
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = container_;
  // The out pointer is already set, so a disconnected point hands back null along with
  // E_UNEXPECTED.
  if (!container_) return E_UNEXPECTED;
  container_->AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  ComPtr<IDispatch> events;
  // A sink is taken if it offers iid_ or, failing that, IDispatch. Either pointer is kept as
  // IDispatch.
  if (FAILED(sink->QueryInterface(iid_, events.putVoid())) &&
      FAILED(sink->QueryInterface(IID_IDispatch, events.putVoid())))
    return CONNECT_E_CANNOTCONNECT;
  connections_.push_back({nextCookie_, std::move(events)});
  *cookie = nextCookie_++;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  auto found = std::find_if(connections_.begin(), connections_.end(),
                            [cookie](const Connection& c) { return c.cookie == cookie; });
  // An unknown or already-removed cookie is reported and nothing changes.
  if (found == connections_.end()) return CONNECT_E_NOCONNECTION;
  connections_.erase(found);
  return S_OK;
}

void ConnectionPoint::disconnect() {
  container_ = nullptr;
  connections_.clear();
}

// Returns copies, so the owner can call sinks while Advise or Unadvise change connections_.
std::vector<ComPtr<IDispatch>> ConnectionPoint::sinks() const {
  std::vector<ComPtr<IDispatch>> result;
  for (const Connection& connection : connections_) result.push_back(connection.sink);
  return result;
}

}  // namespace quorlin::com
