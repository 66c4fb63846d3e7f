// The COM classes the runtime itself provides, found by activation before
// the hive is asked.
#pragma once

#include "quorlin/platform/com.h"

namespace quorlin::com {

// The class object of one of the runtime's own classes, or null. It lives as
// long as the runtime; its references count nothing.
IClassFactory* runtimeClassFactory(REFCLSID clsid);

}  // namespace quorlin::com
