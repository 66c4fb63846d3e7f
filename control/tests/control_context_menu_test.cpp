// The context menu: which items a right click shows and enables on the
// document's pages, the customisation library's texts, and each command
// doing what the host's write of Action or PageNumber does.
#include <map>

#include "fake_engine.h"
#include "quorlin/platform/menu.h"

namespace quorlin::control::testing {
namespace {

using com::Variant;
using platform::HeadlessWindow;

// Texts "t13" to "t23" for the menu; About declines unless told.
class MenuHook final : public HookApi {
 public:
  // Counts each call, then returns aboutAnswer, since the comma operator yields its right side.
  int32_t HookAbout(HWND) override { return ++aboutCalls, aboutAnswer; }
  int32_t HookDocumentClosing(DocumentRecord*) override { return 1; }
  int32_t HookDocumentOpening(DocumentRecord*) override { return 1; }
  // Writes "t" and the number, so each menu line shows which text it asked for: number 13 gives
  // "t13".
  int32_t HookGetText(int32_t number, char* buffer, int32_t size) override {
    if (number == 23 && longAbout) {
      const std::string text(100, 'a');  // more than the 64-byte buffer holds
      // snprintf keeps at most size minus one characters plus a NUL, so the long text is cut.
      snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
      return 1;
    }
    snprintf(buffer, static_cast<size_t>(size), "t%d", number);
    return 1;
  }
  int32_t aboutAnswer = 1;
  int aboutCalls = 0;
  // Makes text 23 longer than the buffer.
  bool longAbout = false;
};

class ContextMenu : public ControlFixture {
 protected:
  // Builds a fresh control, host and 200 by 200 window; the table tests call it again for each
  // case so that each case starts clean.
  void SetUp() override {
    ControlBindings bindings;
    auto fakeEngine = std::make_unique<FakeEngine>(log_);
    // Raw pointers are kept before the unique_ptrs move into the bindings, which the control then
    // owns.
    engine_ = fakeEngine.get();
    bindings.engine = std::move(fakeEngine);
    auto hook = std::make_unique<MenuHook>();
    hook_ = hook.get();
    bindings.hook = std::move(hook);
    // Any function's address names a module; this one names the module holding GlobalAlloc.
    bindings.moduleAddress = reinterpret_cast<const void*>(&GlobalAlloc);
    core_ = new CQuorlinCtrl(std::move(bindings));
    // The host adopts the IDispatch reference, so it owns the control and core_ only borrows it.
    auto hosted = HostedControl::adopt(com::ComPtr<IUnknown>::adopt(static_cast<IDispatch*>(core_)), {});
    ASSERT_TRUE(hosted) << hosted.error().message;
    host_ = std::move(*hosted);
    window_ = host_->showInWindow(200, 200);
  }
  // The control's window is a headless one; dynamic_cast to a reference throws if it is not.
  HeadlessWindow& surface() { return dynamic_cast<HeadlessWindow&>(*platform::findWindow(window_)); }
  // The page count is set before loading so the document has it, and the page then moves as a
  // host's write would move it.
  void load(int32_t pages, int32_t page) {
    engine_->pageCount = pages;
    loadDocument();
    ASSERT_EQ(host_->put("PageNumber", Variant(page)), S_OK);
  }
  // A right click at (5, 6) choosing `choice`; the menu shown, one line an
  // item ("101 t13 enabled"), "-" for a separator; empty when none showed.
  std::vector<std::string> rightClick(std::optional<UINT> choice = std::nullopt) {
    // Counted first so that a click showing no menu yields an empty result instead of an earlier
    // menu.
    const size_t shownBefore = surface().shownMenus().size();
    surface().scriptMenuChoice(choice);
    SendMessageA(window_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    SendMessageA(window_, WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
    // Cleared again so that a later click without a choice dismisses the menu, as Esc would.
    surface().scriptMenuChoice(std::nullopt);
    std::vector<std::string> lines;
    if (surface().shownMenus().size() == shownBefore) return lines;
    for (const platform::MenuItem& item : surface().shownMenus().back().items)
      lines.push_back(item.separator ? "-"
                                     : std::to_string(item.id) + " " + item.text +
                                           (item.enabled ? " enabled" : " disabled"));
    return lines;
  }

  MenuHook* hook_ = nullptr;  // owned by the control
  HWND window_ = 0;
};

// The expected lines: ids 101 to 104, 109, 105 and 106 follow `loaded`, 111 follows `filters`, and
// 110 is always enabled; for example, menu({}, false, false) enables 110 only.
std::vector<std::string> menu(const std::vector<std::string>& pageItems, bool loaded, bool filters) {
  const char* state = loaded ? " enabled" : " disabled";
  std::vector<std::string> lines;
  for (const char* item : {"101 t13", "102 t14", "103 t15", "104 t16"}) lines.push_back(item + std::string(state));
  lines.push_back("-");
  lines.push_back("109 t17" + std::string(state));
  lines.push_back("-");
  for (const char* item : {"105 t18", "106 t19"}) lines.push_back(item + std::string(state));
  lines.push_back("-");
  lines.insert(lines.end(), pageItems.begin(), pageItems.end());
  // The separator after the page items appears only when there are page items.
  if (!pageItems.empty()) lines.push_back("-");
  lines.push_back(std::string("111 t22") + (filters ? " enabled" : " disabled"));
  lines.push_back("110 t23 enabled");
  return lines;
}

TEST_F(ContextMenu, ItemsFollowTheDocumentAndThePage) {
  struct Case {
    const char* what;
    int32_t pages;  // 0: no document
    int32_t page;
    std::vector<std::string> pageItems;
  };
  const Case cases[] = {
      {"one page: no page items, no third separator", 1, 0, {}},
      {"first of three", 3, 0, {"107 t21 enabled"}},
      {"middle of three: previous first", 3, 1, {"108 t20 enabled", "107 t21 enabled"}},
      {"last of three", 3, 2, {"108 t20 enabled"}},
  };
  for (const Case& c : cases) {
    // SetUp again replaces the control and the host, so no case sees the previous case's page.
    SetUp();
    load(c.pages, c.page);
    EXPECT_EQ(rightClick(), menu(c.pageItems, true, true)) << c.what;
    EXPECT_EQ(core_->m_pageNumber, c.page) << "Esc changes nothing: " << c.what;
  }
}

TEST_F(ContextMenu, BeforeAnyDocumentOnlyFiltersAndAboutCanBeEnabled) {
  EXPECT_EQ(rightClick(), menu({}, false, false)) << "the engine has not listed filters yet";
  // Starting the engine lists the filters, which enables 111 while the document items stay
  // disabled.
  ASSERT_EQ(core_->StartEngineAndFilters(), 1);
  EXPECT_EQ(rightClick(), menu({}, false, true));
}

TEST_F(ContextMenu, SwitchedOffARightClickOnlyFiresTheClicks) {
  load(3, 1);
  ASSERT_EQ(host_->put("EnableContextMenu", Variant(false)), S_OK);
  const size_t eventsBefore = host_->events().size();
  // The scripted choice is never taken, since no menu shows; only two events fire, click in and
  // then click out.
  EXPECT_TRUE(rightClick(CMD_ZOOM_ALL).empty());
  ASSERT_EQ(host_->events().size(), eventsBefore + 2);
  EXPECT_EQ(host_->events()[eventsBefore].id, EVENT_CLICK_IN);
  EXPECT_EQ(host_->events()[eventsBefore + 1].id, EVENT_CLICK_OUT);
  EXPECT_EQ(core_->m_action, rNone);
}

TEST_F(ContextMenu, ATextLongerThanTheBufferIsCut) {
  hook_->longAbout = true;
  // 63 'a's: the 64-byte buffer less its NUL.
  EXPECT_EQ(rightClick().back(), "110 " + std::string(63, 'a') + " enabled");
}

TEST_F(ContextMenu, ActionCommandsDoWhatTheHostsWriteDoes) {
  const std::pair<UINT, int16_t> commands[] = {
      {CMD_ZOOM_ALL, rZoomAll}, {CMD_ZOOM_WINDOW, rZoomWindow}, {CMD_ZOOM_WIDTH, rZoomWidth},
      {CMD_PAN, rPan},          {CMD_ZOOM_UP, rZoomUp},         {CMD_ZOOM_DOWN, rZoomDown},
      {CMD_PRINT, rPrint},
  };
  // Each command runs on two fresh controls, once written by the host as Action and once picked
  // from the menu; the pending action and the invalidation must match.
  for (const auto& [command, action] : commands) {
    SetUp();
    load(1, 0);
    // UpdateWindow first clears any earlier pending update, so `pending` afterwards shows only
    // what the action invalidated.
    UpdateWindow(window_);
    ASSERT_EQ(host_->put("Action", Variant(action)), S_OK);
    const int32_t hostPending = core_->m_pendingAction;
    const bool hostInvalidated = surface().updateRegion().pending;
    SetUp();
    load(1, 0);
    UpdateWindow(window_);
    rightClick(command);
    EXPECT_EQ(core_->m_action, action) << command;
    EXPECT_EQ(core_->m_pendingAction, hostPending) << command;
    EXPECT_EQ(surface().updateRegion().pending, hostInvalidated) << command;
  }
}

TEST_F(ContextMenu, ZoomWindowArmsTheNextDrag) {
  engine_->pageWidth = engine_->pageHeight = 1000;
  load(1, 0);
  UpdateWindow(window_);
  // The menu command only arms the zoom; the pending action is set once the drag from (10, 10) to
  // (60, 60) ends.
  rightClick(CMD_ZOOM_WINDOW);
  EXPECT_EQ(core_->m_pendingAction, 0) << "only armed";
  SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  SendMessageA(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 60));
  SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(60, 60));
  EXPECT_EQ(core_->m_pendingAction, rZoomWindow);
}

TEST_F(ContextMenu, PageCommandsStepThePage) {
  load(3, 1);
  // Cleared so the log holds only the page command's calls.
  log_->clear();
  rightClick(CMD_NEXT_PAGE);
  EXPECT_EQ(core_->m_pageNumber, 2);
  EXPECT_EQ(*log_, CallLog{"SelectPage(2)"});
  rightClick(CMD_NEXT_PAGE);
  EXPECT_EQ(core_->m_pageNumber, 2) << "the item is not there on the last page";
  rightClick(CMD_PREVIOUS_PAGE);
  // Two steps back from page 2 reach page 0.
  rightClick(CMD_PREVIOUS_PAGE);
  EXPECT_EQ(core_->m_pageNumber, 0);
}

TEST_F(ContextMenu, AboutAsksTheCustomisationLibraryFirst) {
  rightClick(CMD_ABOUT);
  EXPECT_EQ(hook_->aboutCalls, 1);
}

}  // namespace
}  // namespace quorlin::control::testing
