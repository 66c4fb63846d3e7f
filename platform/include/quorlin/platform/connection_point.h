// A connection point for one event interface: the sinks a host advised, in
// the order they were advised, each under its cookie. A connectable object
// (the framework's COleControl) makes one per event interface it offers.
#pragma once

#include <vector>

#include "quorlin/platform/oleauto.h"
#include "quorlin/platform/ref_counted.h"

namespace quorlin::com {

class QUORLIN_EXPORT ConnectionPoint final : public RefCounted<Offers<IConnectionPoint, IID_IConnectionPoint>> {
 public:
  // `container` is not owned: it disconnects the point when it goes.
  static ComPtr<ConnectionPoint> create(IConnectionPointContainer* container, const IID& iid);

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;

  void disconnect();
  // A copy, so that a sink may unadvise while an event is being delivered.
  std::vector<ComPtr<IDispatch>> sinks() const;

 private:
  ConnectionPoint(IConnectionPointContainer* container, const IID& iid)
      : container_(container), iid_(iid) {}
  ~ConnectionPoint() = default;

  struct Connection {
    DWORD cookie;
    ComPtr<IDispatch> sink;
  };

  IConnectionPointContainer* container_;
  IID iid_;
  DWORD nextCookie_ = 1;
  std::vector<Connection> connections_;
};

}  // namespace quorlin::com
