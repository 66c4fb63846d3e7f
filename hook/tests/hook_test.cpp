/*
 * Loads the hook library from the module directory and binds HookGetText, HookDocumentOpening and
 * HookAbout by ordinal, as the control does. It then checks that a document is let open and that
 * the About box is left to the control. It also checks that HookGetText names every menu item,
 * refuses numbers outside the range, and cuts text to a short buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quorlin/hook/hook_api.h"
#include "quorlin/platform/unique_handles.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;

TEST(Hook, BoundByOrdinalItAllowsEveryFileAndNamesEveryMenuItem) {
  UniqueModule hook(LoadLibraryA((quorlin::testing::moduleDir() + "/libquorlinhook.so").c_str()));
  ASSERT_TRUE(hook);
  auto getText = reinterpret_cast<hook_proc::HookGetText>(
      GetProcAddress(hook.get(), MAKEINTRESOURCEA(hook_ordinal::HookGetText)));
  auto opening = reinterpret_cast<hook_proc::HookDocumentOpening>(
      GetProcAddress(hook.get(), MAKEINTRESOURCEA(hook_ordinal::HookDocumentOpening)));
  auto about = reinterpret_cast<hook_proc::HookAbout>(
      GetProcAddress(hook.get(), MAKEINTRESOURCEA(hook_ordinal::HookAbout)));
  ASSERT_TRUE(getText && opening && about);

  DocumentRecord record{};
  std::strcpy(record.fileName, "/drawings/part.tg4");
  EXPECT_NE(opening(&record), 0);
  EXPECT_EQ(about(0), 0);  // the control shows its own About box

  char buffer[64];
  for (int32_t n = HOOK_TEXT_FIRST_MENU; n <= HOOK_TEXT_LAST; ++n) {
    // Refilled with 'x' before each call, so the checks see what this call wrote, not an earlier
    // text.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_NE(getText(n, buffer, sizeof buffer), 0) << n;
    EXPECT_GT(std::strlen(buffer), 1u) << n;
  }
  getText(13, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Zoom All");
  getText(23, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "About...");
  EXPECT_EQ(getText(0, buffer, sizeof buffer), 0);
  // 24 is one past HOOK_TEXT_LAST.
  EXPECT_EQ(getText(24, buffer, sizeof buffer), 0);
  // A short buffer gets a cut, terminated text.
  EXPECT_NE(getText(1, buffer, 5), 0);
  EXPECT_STREQ(buffer, "Desc");
}

}  // namespace
