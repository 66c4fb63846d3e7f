// COlePropertyPage: the framework's property page object. It holds the
// objects it edits through their dispatch interfaces and gives its caption
// to the frame that shows it. Its dialog's controls exchange with members
// (DDX_) and the members with the objects' properties by name (DDP_): when
// the frame opens, properties to members to controls; on Apply, controls to
// members, and the closing step writes the changed properties back.
#pragma once

#include <string>
#include <vector>

#include "quorlin/platform/framework_dialog.h"
#include "quorlin/platform/ole.h"
#include "quorlin/platform/oleauto.h"
#include "quorlin/platform/ref_counted.h"

namespace quorlin::framework {

class QUORLIN_EXPORT COlePropertyPage : public com::RefCounted<com::Offers<IPropertyPage, IID_IPropertyPage>> {
 public:
  // Every object must answer IDispatch, else E_NOINTERFACE and the page
  // keeps the objects it had.
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT GetPageInfo(PROPPAGEINFO* info) override;
  const platform::DialogTemplate* GetPageTemplate() override { return template_; }
  HRESULT Activate(HWND frame) override;
  // Any notification of a control marks the page as changed.
  HRESULT OnPageCommand(WPARAM wParam) override;
  HRESULT IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT Apply() override;

  const std::vector<com::ComPtr<IDispatch>>& GetObjects() const { return objects_; }
  const std::string& GetCaption() const { return caption_; }

 protected:
  COlePropertyPage(std::string caption, const platform::DialogTemplate* pageTemplate = nullptr)
      : caption_(std::move(caption)), template_(pageTemplate) {}
  virtual ~COlePropertyPage() = default;
  COlePropertyPage(const COlePropertyPage&) = delete;
  COlePropertyPage& operator=(const COlePropertyPage&) = delete;

  virtual void DoDataExchange(CDataExchange& dx);
  // Binds `member` to the property `name` of the edited objects: loading
  // reads the first object's value; saving marks it to be written.
  void DDP_Check(CDataExchange& dx, int id, int& member, const char* name);
  void DDP_CBIndex(CDataExchange& dx, int id, int& member, const char* name);
  // The closing step: saving writes each bound property whose member
  // changed since loading to every object, through dispatch.
  void DDP_PostProcessing(CDataExchange& dx);

  HWND m_hWnd = 0;

 private:
  struct Binding {
    std::string name;
    int* member;
    int loaded;
    bool boolean;
  };
  void bind(CDataExchange& dx, int& member, const char* name, bool boolean);

  std::string caption_;
  const platform::DialogTemplate* template_;
  std::vector<com::ComPtr<IDispatch>> objects_;
  std::vector<Binding> bindings_;
  bool dirty_ = false;
};

}  // namespace quorlin::framework
