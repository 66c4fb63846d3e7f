#include <gtest/gtest.h>

#include "quorlin/platform/user.h"

namespace {

struct WindowHandle {
  explicit WindowHandle(HWND h) : handle(h) {}
  ~WindowHandle() { DestroyWindow(handle); }
  HWND handle;
};

TEST(HeadlessWindow, CollectsInvalidationUntilValidated) {
  WindowHandle window(QuorlinCreateHeadlessWindow(200, 100));
  ASSERT_NE(window.handle, 0u);
  RECT client{};
  ASSERT_TRUE(GetClientRect(window.handle, &client));
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 100);

  RECT update{};
  EXPECT_FALSE(GetUpdateRect(window.handle, &update, FALSE));
  const RECT first{10, 10, 20, 20};
  const RECT second{150, 50, 400, 60};  // clipped to the client area
  InvalidateRect(window.handle, &first, FALSE);
  InvalidateRect(window.handle, &second, FALSE);
  ASSERT_TRUE(GetUpdateRect(window.handle, &update, FALSE));
  EXPECT_EQ(update.left, 10);
  EXPECT_EQ(update.top, 10);
  EXPECT_EQ(update.right, 200);
  EXPECT_EQ(update.bottom, 60);
  auto backend = quorlin::platform::findWindow(window.handle);
  EXPECT_FALSE(backend->updateRegion().erase);
  InvalidateRect(window.handle, nullptr, TRUE);
  EXPECT_TRUE(backend->updateRegion().erase);

  const RECT partial{0, 0, 5, 5};
  ValidateRect(window.handle, &partial);
  EXPECT_TRUE(GetUpdateRect(window.handle, nullptr, FALSE)) << "a part does not validate the whole";
  ValidateRect(window.handle, nullptr);
  EXPECT_FALSE(GetUpdateRect(window.handle, nullptr, FALSE));
}

TEST(HeadlessWindow, RefusesBadSizesAndStaleHandles) {
  EXPECT_EQ(QuorlinCreateHeadlessWindow(-1, 10), 0u);
  EXPECT_EQ(QuorlinCreateHeadlessWindow(10, QUORLIN_MAX_BITMAP_DIMENSION + 1), 0u);
  const HWND window = QuorlinCreateHeadlessWindow(0, 0);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(IsWindow(window));
  RECT client{};
  EXPECT_FALSE(GetClientRect(window, &client));
  EXPECT_FALSE(InvalidateRect(window, nullptr, TRUE));
  EXPECT_FALSE(DestroyWindow(window));
}

}  // namespace
