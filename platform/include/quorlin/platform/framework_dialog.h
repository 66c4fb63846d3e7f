// CDialog: the framework's modal dialog over a template, with data exchange
// (DDX_) between its members and its controls. OnInitDialog fills the
// controls from the members; OK (id 1) reads them back and ends the dialog
// only when every value is valid; Cancel (id 2, and Esc) ends it as it is.
#pragma once

#include <string>

#include "quorlin/platform/dialog.h"

namespace quorlin::framework {

// The framework's prompt when a box meant for a whole number holds another text.
constexpr const char* DDX_INTEGER_PROMPT = "Please enter an integer.";

class QUORLIN_EXPORT CDataExchange {
 public:
  CDataExchange(HWND dialog, bool saveAndValidate) : m_hWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  // A value did not validate: the prompt has been shown; the exchanges that
  // follow do nothing and UpdateData answers false.
  void Fail() { failed_ = true; }
  bool Failed() const { return failed_; }

  const HWND m_hWnd;
  const bool m_bSaveAndValidate;

 private:
  bool failed_ = false;
};

QUORLIN_EXPORT void DDX_Text(CDataExchange& dx, int id, std::string& value);
// A text that is not a whole number fails with the integer prompt.
QUORLIN_EXPORT void DDX_Text(CDataExchange& dx, int id, int& value);
// Nonzero ticks the box; the box's state comes back as 1 or 0.
QUORLIN_EXPORT void DDX_Check(CDataExchange& dx, int id, int& value);
// The selected line's index of a combo box; -1 for none.
QUORLIN_EXPORT void DDX_CBIndex(CDataExchange& dx, int id, int& value);

class QUORLIN_EXPORT CDialog : public platform::MessageHandler {
 public:
  CDialog(const platform::DialogTemplate& dialogTemplate, HWND owner)
      : template_(dialogTemplate), owner_(owner) {}
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // The EndDialog result; -1 when the dialog could not be made.
  INT_PTR DoModal();
  HWND GetSafeHwnd() const { return m_hWnd; }
  // Save: controls to members, false when a value did not validate.
  bool UpdateData(bool saveAndValidate = true);

  LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange& dx);
  // Id 1 runs OnOK, id 2 OnCancel; answers TRUE when it handled the command.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result);

  HWND m_hWnd = 0;

 private:
  const platform::DialogTemplate& template_;
  HWND owner_;
};

}  // namespace quorlin::framework
