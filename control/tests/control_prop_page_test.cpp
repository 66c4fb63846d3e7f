// The property page in the property frame: it opens with the control's
// properties, Apply writes the edited ones through dispatch and runs the
// control's change handling, and the rubber-band box changes nothing.
#include "dialog_templates.h"
#include "fake_engine.h"
#include "quorlin/platform/dialog.h"
#include "quorlin_prop_page.h"

namespace quorlin::control::testing {
namespace {

using com::Variant;
using namespace platform;

// The property frame's Apply button.
constexpr int ID_APPLY_NOW = 0x3021;

class PropertyPage : public ControlFixture {
 protected:
  // Opens the page over the control in a frame and runs `steps` in it.
  void open(std::function<void(HWND)> steps) {
    auto* page = new CQuorlinPropPage(reinterpret_cast<const void*>(&GlobalAlloc));
    IUnknown* control = host_->dispatch();
    ASSERT_EQ(page->SetObjects(1, &control), S_OK);
    // The steps run once the frame's dialog is showing; runPropertyFrame returns after they close
    // it.
    scriptHeadlessDialog(std::move(steps));
    EXPECT_EQ(runPropertyFrame(0, "Quorlin Control", page), S_OK);
    page->SetObjects(0, nullptr);
    page->Release();
  }
  static DialogItemState item(HWND dialog, int id) {
    // A missing item records a failure and returns an empty state, so the remaining checks still
    // run.
    for (const DialogItemState& state : dialogState(dialog).items)
      if (state.id == id) return state;
    ADD_FAILURE() << "no item " << id;
    return {};
  }
  // Snapshot of ten properties as integers, for comparing before and after.
  std::vector<int32_t> properties() {
    std::vector<int32_t> values;
    for (const char* name : {"DitherAllPictures", "FillPolygons", "KeepVectorColors", "Monochrome",
                             "NoWarningBoxes", "UsePrinterDialogBox", "RasterScale", "ViewFlag",
                             "EnableContextMenu", "FilterSetupEnable"})
      values.push_back(host_->get(name).toInt());
    return values;
  }
};

TEST_F(PropertyPage, OpensWithTheControlsProperties) {
  ASSERT_EQ(host_->put("RasterScale", Variant(int16_t{2})), S_OK);
  ASSERT_EQ(host_->put("Monochrome", Variant(true)), S_OK);
  ASSERT_EQ(host_->put("FillPolygons", Variant(false)), S_OK);
  bool opened = false;
  open([&opened](HWND d) {
    opened = true;
    const DialogItemState scale = item(d, IDC_PAGE_RASTER_SCALE);
    ASSERT_EQ(scale.lines.size(), 3u);
    // RasterScale 2 is the line selected, whatever its index among the three.
    EXPECT_EQ(scale.lines.at(static_cast<size_t>(scale.selection)), "Scale to Gray");
    EXPECT_TRUE(item(d, IDC_PAGE_MONOCHROME).checked);
    EXPECT_FALSE(item(d, IDC_PAGE_FILL_POLYGONS).checked);
    EXPECT_FALSE(item(d, IDC_PAGE_RUBBERBAND).checked);
    EXPECT_EQ(dialogState(d).title, "Quorlin Control Properties");
  });
  EXPECT_TRUE(opened);
}

TEST_F(PropertyPage, ApplyWritesThroughDispatchAndRunsTheChangeHandling) {
  loadDocument();
  // Cleared first, so the check after Apply sees only the action queued by the page's writes.
  core_->m_pendingAction = 0;
  open([this](HWND d) {
    clickItem(d, IDC_PAGE_MONOCHROME);
    selectItemLine(d, IDC_PAGE_RASTER_SCALE, 1);
    clickItem(d, ID_APPLY_NOW);
    EXPECT_EQ(core_->m_monochrome, TRUE);
    EXPECT_EQ(core_->m_rasterScale, RASTER_SCALE_PRESERVE_BLACK);
    EXPECT_EQ(core_->m_pendingAction, rRefresh) << "RasterScale's change handling asks for a render";
    // Changed after Apply and then cancelled with Escape, so it must not reach the control.
    clickItem(d, IDC_PAGE_DITHER);
    pressEscape(d);
  });
  EXPECT_EQ(core_->m_ditherAllPictures, 0) << "Cancel dropped the edit made after Apply";
}

TEST_F(PropertyPage, TheRubberBandBoxChangesNothing) {
  const std::vector<int32_t> before = properties();
  open([](HWND d) {
    clickItem(d, IDC_PAGE_RUBBERBAND);
    clickItem(d, IDOK);
  });
  EXPECT_EQ(properties(), before);
  // Reopening shows the box unchecked: its state was not kept.
  open([](HWND d) { EXPECT_FALSE(item(d, IDC_PAGE_RUBBERBAND).checked); });
}

}  // namespace
}  // namespace quorlin::control::testing
