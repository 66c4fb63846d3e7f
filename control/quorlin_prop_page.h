// CQuorlinPropPage: the control's property page, titled "General". The
// class factory makes it; the page's dialog, its bound controls and the
// property frame that shows it build on this object.
#pragma once

#include "quorlin/platform/property_page.h"

namespace quorlin::control {

class CQuorlinPropPage : public framework::COlePropertyPage {
 public:
  // `moduleAddress` lies in the module whose string 200 is the caption.
  explicit CQuorlinPropPage(const void* moduleAddress);

 protected:
  ~CQuorlinPropPage() override = default;
};

}  // namespace quorlin::control
