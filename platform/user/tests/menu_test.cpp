// Popup menus: building, enabling, and tracking over the headless backend.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorlin/platform/kernel.h"
#include "quorlin/platform/menu.h"

namespace {

using quorlin::platform::HeadlessWindow;

// Records the messages of tracking; on WM_INITMENUPOPUP grays item 2.
class MenuOwner final : public quorlin::platform::MessageHandler {
 public:
  // Records "init" for WM_INITMENUPOPUP and grays the item with id 2 in the menu passed as wParam.
  // This lets the tracking test show that a change the owner makes during init is in force before
  // the choice is judged. For WM_COMMAND, the low word of wParam, the chosen id, is recorded.
  LRESULT windowProc(HWND, UINT message, WPARAM wParam, LPARAM) override {
    if (message == WM_INITMENUPOPUP) {
      messages.push_back("init");
      EnableMenuItem(static_cast<HMENU>(wParam), 2, MF_GRAYED);
    } else if (message == WM_COMMAND) {
      messages.push_back("command " + std::to_string(LOWORD(wParam)));
    }
    return 0;
  }
  // Messages in the order they arrived; the tracking test clears this before each case.
  std::vector<std::string> messages;
};

class Menus : public ::testing::Test {
 protected:
  // Builds "&One" (id 1) at position 0, a separator at position 1 and "Two" (id 2) at position 2.
  // The owner is attached before any tracking so that WM_INITMENUPOPUP reaches it.
  void SetUp() override {
    window_ = QuorlinCreateHeadlessWindow(100, 100);
    quorlin::platform::setMessageHandler(window_, &owner_);
    menu_ = CreatePopupMenu();
    ASSERT_NE(menu_, 0u);
    AppendMenuA(menu_, MF_STRING, 1, "&One");
    AppendMenuA(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu_, MF_STRING, 2, "Two");
  }
  void TearDown() override {
    DestroyMenu(menu_);
    quorlin::platform::setMessageHandler(window_, nullptr);
    DestroyWindow(window_);
  }
  // dynamic_cast to a reference throws std::bad_cast if the backend is not headless, and
  // findWindow's result is dereferenced, so the window must still be live.
  HeadlessWindow& headless() { return dynamic_cast<HeadlessWindow&>(*quorlin::platform::findWindow(window_)); }

  HWND window_ = 0;
  HMENU menu_ = 0;
  MenuOwner owner_;
};

// Ids and states are read by position and by command. A separator reports id -1 as a UINT.
TEST_F(Menus, ItemsKeepOrderIdsAndStates) {
  EXPECT_EQ(GetMenuItemCount(menu_), 3);
  EXPECT_EQ(GetMenuItemID(menu_, 0), 1u);
  EXPECT_EQ(GetMenuItemID(menu_, 1), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuState(menu_, 1, MF_BYPOSITION), MF_SEPARATOR);
  // EnableMenuItem returns the item's previous state, so the first graying reports MF_ENABLED.
  EXPECT_EQ(EnableMenuItem(menu_, 2, MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(GetMenuState(menu_, 2, MF_BYCOMMAND), MF_GRAYED);
  // An id not in the menu returns -1 instead of a state.
  EXPECT_EQ(EnableMenuItem(menu_, 9, MF_GRAYED), static_cast<UINT>(-1));
  // A string item must have text: null is refused.
  EXPECT_FALSE(AppendMenuA(menu_, MF_STRING, 3, nullptr));
  const std::string longText(400, 'x');
  ASSERT_TRUE(AppendMenuA(menu_, MF_STRING, 4, longText.c_str()));
  // Overlong text is accepted but cut to QUORLIN_MAX_MENU_TEXT characters, not refused.
  EXPECT_EQ(quorlin::platform::menuItems(menu_)->back().text.size(), quorlin::platform::QUORLIN_MAX_MENU_TEXT);
}

// Each case scripts the choice the headless backend will report, then tracks. Only an enabled item
// gives TRUE and a WM_COMMAND. Esc, the item the owner grayed during init, and an unknown id all
// give FALSE with just "init". The shown menu is checked after every case.
TEST_F(Menus, TrackingInitialisesShowsAndSendsTheChoice) {
  struct Case {
    const char* what;
    std::optional<UINT> choice;
    BOOL result;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"an enabled item", 1u, TRUE, {"init", "command 1"}},
      {"nothing (Esc)", std::nullopt, FALSE, {"init"}},
      {"the item the owner grayed", 2u, FALSE, {"init"}},
      {"an id not in the menu", 7u, FALSE, {"init"}},
  };
  for (const Case& c : cases) {
    owner_.messages.clear();
    headless().scriptMenuChoice(c.choice);
    EXPECT_EQ(TrackPopupMenu(menu_, TPM_LEFTALIGN, 30, 40, 0, window_, nullptr), c.result) << c.what;
    EXPECT_EQ(owner_.messages, c.messages) << c.what;
    const auto& shown = headless().shownMenus().back();
    EXPECT_EQ(shown.at.x, 30);
    EXPECT_EQ(shown.at.y, 40);
    ASSERT_EQ(shown.items.size(), 3u);
    EXPECT_EQ(shown.items[0].text, "&One");
    EXPECT_TRUE(shown.items[1].separator);
    EXPECT_FALSE(shown.items[2].enabled) << "shown as the owner left it";
  }
  // With TPM_RETURNCMD the chosen id 1 is returned instead of sent, so the last message is still
  // "init" and no command follows.
  headless().scriptMenuChoice(1u);
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, 0, window_, nullptr), 1);
  EXPECT_EQ(owner_.messages.back(), "init");
}

// A destroyed menu handle is refused by both AppendMenuA and TrackPopupMenu, and tracking with a
// null owner window fails. ClientToScreen leaves (3, 4) unchanged on a headless window, while a
// null window fails.
TEST_F(Menus, StaleHandlesFail) {
  const HMENU stale = CreatePopupMenu();
  DestroyMenu(stale);
  EXPECT_FALSE(AppendMenuA(stale, MF_STRING, 1, "x"));
  EXPECT_FALSE(TrackPopupMenu(stale, 0, 0, 0, 0, window_, nullptr));
  EXPECT_FALSE(TrackPopupMenu(menu_, 0, 0, 0, 0, 0, nullptr));
  POINT p{3, 4};
  ASSERT_TRUE(ClientToScreen(window_, &p));
  EXPECT_EQ(p.x, 3);
  EXPECT_FALSE(ClientToScreen(0, &p));
}

}  // namespace
