// CFiltersDialog: the engine's filters one at a time, with their search
// priority and exclusion edited in the engine's own table.
#pragma once

#include <string>

#include "engine_binding.h"
#include "quorlin/platform/framework_dialog.h"

namespace quorlin::control {

// "major.minor." and, for versions from 0x1000, the third number; then the
// revision letter: 0x0102 gives "1.0.B.", 0x1234 "1.2.3.D.".
std::string FormatFilterVersion(uint16_t version);

class CFiltersDialog final : public framework::CDialog {
 public:
  CFiltersDialog(HWND owner, EngineApi& engine, HookApi& hook, HKEY settingsKey, BOOL setupAllowed);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(framework::CDataExchange& dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowFilter();
  void StoreFilter();
  void ReplaceLabels();

  EngineApi& engine_;
  HookApi& hook_;
  FilterDescriptor* filters_ = nullptr;
  int32_t filterCount_ = 0;
  int32_t shown_ = 0;
  HKEY settingsKey_;
  BOOL setupAllowed_;
  // Members of the framework's data exchange: only at opening and Close.
  std::string designer_;
  std::string name_;
  std::string fileType_;
  std::string version_;
  int excluded_ = 0;
  int priority_ = 0;
};

}  // namespace quorlin::control
