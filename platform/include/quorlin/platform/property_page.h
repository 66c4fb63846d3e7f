// COlePropertyPage: the framework's property page object. It holds the
// objects it edits through their dispatch interfaces and gives its caption
// to the frame that shows it. The page's dialog and its data exchange with
// the objects' properties build on this.
#pragma once

#include <string>
#include <vector>

#include "quorlin/platform/ole.h"
#include "quorlin/platform/oleauto.h"

namespace quorlin::framework {

class QUORLIN_EXPORT COlePropertyPage : public IPropertyPage {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // Every object must answer IDispatch, else E_NOINTERFACE and the page
  // keeps the objects it had.
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT GetPageInfo(PROPPAGEINFO* info) override;

  const std::vector<com::ComPtr<IDispatch>>& GetObjects() const { return objects_; }
  const std::string& GetCaption() const { return caption_; }

 protected:
  explicit COlePropertyPage(std::string caption) : caption_(std::move(caption)) {}
  virtual ~COlePropertyPage() = default;
  COlePropertyPage(const COlePropertyPage&) = delete;
  COlePropertyPage& operator=(const COlePropertyPage&) = delete;

 private:
  ULONG references_ = 1;
  std::string caption_;
  std::vector<com::ComPtr<IDispatch>> objects_;
};

}  // namespace quorlin::framework
