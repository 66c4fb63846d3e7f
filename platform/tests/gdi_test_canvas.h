// A memory DC holding a 32-bit top-down DIB section, for GDI tests: pixels
// are read straight from memory, and pictures compare as rows of characters.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "quorlin/platform/gdi.h"

namespace quorlin::gdi_testing {

class TestCanvas {
 public:
  TestCanvas(int width, int height, uint32_t fillRgb = 0xFFFFFF) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, 0, 0);
    pixels_ = static_cast<uint32_t*>(bits);
    previous_ = SelectObject(dc_, bitmap_);
    EXPECT_NE(previous_, 0u);
    fill(fillRgb);
  }
  ~TestCanvas() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  TestCanvas(const TestCanvas&) = delete;
  TestCanvas& operator=(const TestCanvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  uint32_t& at(int x, int y) { return pixels_[y * width_ + x]; }
  void fill(uint32_t rgb) {
    for (int i = 0; i < width_ * height_; ++i) pixels_[i] = rgb;
  }

  // One character a pixel, rows joined by '|': '#' black, '.' white, and
  // the other colours as `legend` names them ('?' for any other).
  std::string picture(const std::map<uint32_t, char>& legend = {}) {
    std::string rows;
    for (int y = 0; y < height_; ++y) {
      if (y > 0) rows += '|';
      for (int x = 0; x < width_; ++x) {
        const uint32_t rgb = at(x, y);
        const auto named = legend.find(rgb);
        rows += named != legend.end() ? named->second
                : rgb == 0            ? '#'
                : rgb == 0xFFFFFF     ? '.'
                                      : '?';
      }
    }
    return rows;
  }

 private:
  int width_;
  int height_;
  HDC dc_ = 0;
  HBITMAP bitmap_ = 0;
  HGDIOBJ previous_ = 0;
  uint32_t* pixels_ = nullptr;
};

}  // namespace quorlin::gdi_testing
