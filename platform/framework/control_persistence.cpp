// COleControl persistence: streams and property bags, reset, and the
// framework's own part of the exchange (version, extent, stock properties).
#include "quorlin/platform/framework.h"

namespace quorlin::framework {

// No overview is given, because the file's first line of code has no number; GetClassID reports
// the CLSID of the coclass the control was built with.
HRESULT COleControl::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = coclass_.clsid;
  return S_OK;
}

// COM persistence reports S_OK for a changed object and S_FALSE for an unchanged one, so hosts
// check this before deciding whether to save.
HRESULT COleControl::IsDirty() { return modified_ ? S_OK : S_FALSE; }

// No size estimate is offered, so callers get E_NOTIMPL and must not rely on a maximum.
HRESULT COleControl::GetSizeMax(ULONGLONG*) { return E_NOTIMPL; }

// Resets every exchanged property through OnResetState, then clears the modified flag so a freshly
// initialised control does not report itself dirty; only allocation failure becomes an error code
// here.
HRESULT COleControl::InitNew() {
  try {
    OnResetState();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  SetModifiedFlag(false);
  return S_OK;
}

HRESULT COleControl::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  // The exchange object is a temporary that lives to the end of the full expression, so it stays
  // valid for the whole loadWith call.
  return loadWith(*makeStreamExchange(stream, PropExchangeMode::Load));
}

HRESULT COleControl::Load(IPropertyBag* bag, IUnknown*) {
  if (!bag) return E_POINTER;
  return loadWith(*makeBagExchange(bag, PropExchangeMode::Load));
}

// A load that fails part way puts every property back as it was, so that
// damaged data never leaves a mixture of old and new values.
HRESULT COleControl::loadWith(CPropExchange& px) {
  try {
    // A snapshot of the current values is taken in save mode into an in-memory bag before anything
    // is read from the caller's source.
    auto before = com::MemoryPropertyBag::create();
    DoPropExchange(*makeBagExchange(before.get(), PropExchangeMode::Save));
    try {
      DoPropExchange(px);
    } catch (const PropExchangeError&) {
      // Restores from the snapshot in bag load mode; if the restore itself throws, the outer
      // handler returns E_FAIL instead of STG_E_READFAULT.
      DoPropExchange(*makeBagExchange(before.get(), PropExchangeMode::Load));
      return STG_E_READFAULT;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const PropExchangeError&) {
    // Reached when taking the snapshot fails or when restoring it fails.
    return E_FAIL;
  }
  // Only a load that completes clears the modified flag.
  SetModifiedFlag(false);
  return S_OK;
}

HRESULT COleControl::Save(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  try {
    DoPropExchange(*makeStreamExchange(stream, PropExchangeMode::Save));
  } catch (const PropExchangeError&) {
    return STG_E_WRITEFAULT;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Without clearDirty the modified flag is left exactly as it was.
  if (clearDirty) SetModifiedFlag(false);
  return S_OK;
}

HRESULT COleControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
  if (!bag) return E_POINTER;
  try {
    DoPropExchange(*makeBagExchange(bag, PropExchangeMode::Save));
  } catch (const PropExchangeError&) {
    return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (clearDirty) SetModifiedFlag(false);
  return S_OK;
}

// A reset hands each property its default; for the extent the default is the current value, so a
// reset leaves the size unchanged while the colours go to the ambient ones.
void COleControl::OnResetState() { DoPropExchange(*makeResetExchange()); }

// The extent is exchanged before the stock properties, and for a stream this order fixes the byte
// layout, so reordering makes streams saved earlier unreadable.
void COleControl::DoPropExchange(CPropExchange& px) {
  ExchangeExtent(px);
  ExchangeStockProps(px);
}

// The exchange decides what this means: a stream stores four bytes, a bag stores the value under
// _Version, and a reset only records the current version.
void COleControl::ExchangeVersion(CPropExchange& px, DWORD version) { px.exchangeVersion(version); }

void COleControl::ExchangeExtent(CPropExchange& px) {
  // The current value is passed as the default, so a bag without _ExtentX or _ExtentY, or a reset,
  // keeps the extent already set.
  PX_Long(px, "_ExtentX", extent_.cx, extent_.cx);
  PX_Long(px, "_ExtentY", extent_.cy, extent_.cy);
}

// The mask tells which stock properties follow; a loaded mask may name fewer
// (the others take their defaults) but none this framework does not know.
void COleControl::ExchangeStockProps(CPropExchange& px) {
  constexpr int32_t KNOWN_STOCK_PROPS = STOCKPROP_BACKCOLOR | STOCKPROP_BORDERSTYLE | STOCKPROP_FORECOLOR;
  const int32_t ours = stockPropertyMask();
  // Starts as this control's own mask so a save writes it; a load replaces it with the stored
  // mask, which then decides which of the three properties are read.
  int32_t mask = ours;
  PX_Long(px, "_StockProps", mask, ours);
  // Checked before any colour is read, so a stream with an unknown bit fails before its bytes are
  // taken as colours; loadWith turns the throw into a restore and STG_E_READFAULT.
  if (px.IsLoading() && (mask & ~KNOWN_STOCK_PROPS))
    throw PropExchangeError("_StockProps: unknown stock properties " + std::to_string(mask));
  const OLE_COLOR ambientFore = AmbientForeColor();
  const OLE_COLOR ambientBack = AmbientBackColor();
  // Example: a loaded mask naming only STOCKPROP_FORECOLOR reads ForeColor, sets BackColor to the
  // ambient back colour and sets BorderStyle to 0; in save mode, properties the mask leaves out
  // are neither written nor changed.
  if (mask & STOCKPROP_FORECOLOR) PX_Color(px, "ForeColor", foreColor_, ambientFore);
  else if (px.mode() != PropExchangeMode::Save) foreColor_ = ambientFore;
  if (mask & STOCKPROP_BACKCOLOR) PX_Color(px, "BackColor", backColor_, ambientBack);
  else if (px.mode() != PropExchangeMode::Save) backColor_ = ambientBack;
  if (mask & STOCKPROP_BORDERSTYLE) PX_Short(px, "BorderStyle", borderStyle_, 0);
  else if (px.mode() != PropExchangeMode::Save) borderStyle_ = 0;
}

// The mask follows which stock DISPIDs the coclass's default interface declares, so a control
// persists only the stock properties it exposes; the coclass must have a default interface.
int32_t COleControl::stockPropertyMask() const {
  const com::TypeLibInterface& dispatch = *coclass_.defaultInterface;
  int32_t mask = 0;
  if (dispatch.find(DISPID_BACKCOLOR)) mask |= STOCKPROP_BACKCOLOR;
  if (dispatch.find(DISPID_BORDERSTYLE)) mask |= STOCKPROP_BORDERSTYLE;
  if (dispatch.find(DISPID_FORECOLOR)) mask |= STOCKPROP_FORECOLOR;
  return mask;
}

}  // namespace quorlin::framework
