// CQuorlinPropPage: the control's property page "General" on template 200.
// It binds its controls to the control's properties by name, through
// dispatch; the "&Use Rubberband" box is bound to no property.
#pragma once

#include "quorlin/platform/property_page.h"

namespace quorlin::control {

class CQuorlinPropPage : public framework::COlePropertyPage {
 public:
  // `moduleAddress` lies in the module whose string 200 is the caption.
  explicit CQuorlinPropPage(const void* moduleAddress);

 protected:
  ~CQuorlinPropPage() override = default;
  // The combo box's items come from the dialog's initialisation data.
  HRESULT Activate(HWND frame) override;
  void DoDataExchange(framework::CDataExchange& dx) override;

 private:
  int ditherChoice_ = 0;
  int fillChoice_ = 0;
  int keepColoursChoice_ = 0;
  int monochromeChoice_ = 0;
  int noWarningsChoice_ = 0;
  int printerDialogChoice_ = 0;
  int rasterScaleChoice_ = -1;
  int rubberBandChoice_ = 0;
};

}  // namespace quorlin::control
