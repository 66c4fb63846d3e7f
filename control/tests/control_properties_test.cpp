// The control's automation surface: every property's DISPID, type, initial
// value and what a set does; methods; events with their arguments.
#include <filesystem>

#include "fake_engine.h"
#include "quorlin/testing/temp_dir.h"

namespace quorlin::control::testing {
namespace {

using com::Variant;

// Two variants match only when their types match. Dispatch values compare by interface pointer and
// every other type by its text, so an int16_t 0 and an int32_t 0 differ even though both read "0".
bool sameValue(const Variant& a, const Variant& b) {
  if (a.vt != b.vt) return false;
  if (a.vt == VT_DISPATCH) return a.pdispVal == b.pdispVal;
  return a.toString() == b.toString();
}

// Resolves symlinks and dot segments in the module folder, so the FilterPath row compares against
// one full path; std::filesystem::canonical throws when the folder does not exist.
std::string canonicalModuleDir() {
  return std::filesystem::canonical(quorlin::testing::moduleDir()).string();
}

// One expected property: the name looked up, the DISPID that lookup must return, the VARTYPE a get
// must report, and the value checked through sameValue.
struct Initial {
  const char* name;
  DISPID id;
  VARTYPE type;
  Variant value;
};

using ControlProperties = ControlFixture;

// Runs on a fresh fixture with no loadDocument call, so each value read is the control's own
// initial one.
TEST_F(ControlProperties, HaveTheirDispidTypeAndInitialValue) {
  const Initial table[] = {
      {"Action", DISPID_ACTION, VT_I2, Variant(int16_t{0})},
      {"DitherAllPictures", DISPID_DITHER_ALL_PICTURES, VT_I2, Variant(int16_t{0})},
      {"FileName", DISPID_FILE_NAME, VT_BSTR, Variant("")},
      {"FillPolygons", DISPID_FILL_POLYGONS, VT_BOOL, Variant(true)},
      {"FilterPath", DISPID_FILTER_PATH, VT_BSTR, Variant(canonicalModuleDir())},
      {"InternetEnable", DISPID_INTERNET_ENABLE, VT_BOOL, Variant(false)},
      {"KeepVectorColors", DISPID_KEEP_VECTOR_COLORS, VT_BOOL, Variant(false)},
      {"Monochrome", DISPID_MONOCHROME, VT_BOOL, Variant(false)},
      {"NoWarningBoxes", DISPID_NO_WARNING_BOXES, VT_BOOL, Variant(false)},
      {"PageNumber", DISPID_PAGE_NUMBER, VT_I4, Variant(int32_t{0})},
      {"RasterScale", DISPID_RASTER_SCALE, VT_I2, Variant(int16_t{0})},
      {"ShowScrollBars", DISPID_SHOW_SCROLL_BARS, VT_BOOL, Variant(true)},
      {"UsePrinterDialogBox", DISPID_USE_PRINTER_DIALOG_BOX, VT_BOOL, Variant(false)},
      {"ViewFlag", DISPID_VIEW_FLAG, VT_I2, Variant(int16_t{0})},
      {"ViewRotation", DISPID_VIEW_ROTATION, VT_R8, Variant(0.0)},
      {"ZoomLeft", DISPID_ZOOM_LEFT, VT_R8, Variant(0.0)},
      {"ZoomTop", DISPID_ZOOM_TOP, VT_R8, Variant(0.0)},
      {"x1", DISPID_X1, VT_I4, Variant(int32_t{0})},
      {"x2", DISPID_X2, VT_I4, Variant(int32_t{0})},
      {"y1", DISPID_Y1, VT_I4, Variant(int32_t{0})},
      {"y2", DISPID_Y2, VT_I4, Variant(int32_t{0})},
      {"FilterSetupEnable", DISPID_FILTER_SETUP_ENABLE, VT_BOOL, Variant(true)},
      {"EnableContextMenu", DISPID_ENABLE_CONTEXT_MENU, VT_BOOL, Variant(true)},
      {"QuickViewType", DISPID_QUICK_VIEW_TYPE, VT_I2, Variant(int16_t{0})},
      {"QVWidth", DISPID_QV_WIDTH, VT_I4, Variant(int32_t{120})},
      {"QVHeight", DISPID_QV_HEIGHT, VT_I4, Variant(int32_t{160})},
      {"QVMono", DISPID_QV_MONO, VT_BOOL, Variant(false)},
      {"Bmp", DISPID_BMP, VT_DISPATCH, Variant::dispatch(nullptr)},
      {"hDC", DISPID_HDC, VT_I4, Variant(int32_t{0})},
      {"BackColor", DISPID_BACKCOLOR, VT_UI4, Variant(AMBIENT_BACK)},
      {"BorderStyle", DISPID_BORDERSTYLE, VT_I2, Variant(int16_t{0})},
      {"ForeColor", DISPID_FORECOLOR, VT_UI4, Variant(AMBIENT_FORE)},
  };
  // Each row checks the name lookup and then a get. The get is an ASSERT, so a property that
  // cannot be read ends the test before its type and value are checked.
  for (const Initial& row : table) {
    EXPECT_EQ(host_->dispid(row.name), row.id) << row.name;
    Variant value;
    ASSERT_EQ(host_->get(row.name, value), S_OK) << row.name;
    EXPECT_EQ(value.vt, row.type) << row.name;
    EXPECT_TRUE(sameValue(value, row.value)) << row.name << ": " << value.toString();
  }
  // Gets alone must leave the modified flag clear, even after every property in the table has been
  // read.
  EXPECT_FALSE(host_->isDirty());
  // A name the control does not know maps to DISPID_UNKNOWN rather than to any listed id.
  EXPECT_EQ(host_->dispid("NoSuchProperty"), DISPID_UNKNOWN);
}

// What a put must cause besides storing the value. Modified sets only the dirty flag. Refresh also
// leaves rRefresh pending and invalidates the window. Repaint invalidates the window without a
// pending action.
enum class Effect { Modified, Refresh, Repaint };

// One put: the property, the value written, and the effect expected each time that value is
// written.
struct SetCase {
  const char* name;
  Variant value;
  Effect effect;
};

// With a document loaded, so that a refresh shows as a pending rRefresh.
TEST_F(ControlProperties, SetsStoreTheValueThenRunTheirNotifyEveryTime) {
  loadDocument();
  // The window gives the put something to invalidate, so GetUpdateRect can tell a repaint from a
  // flag-only change.
  const HWND window = host_->showInWindow(200, 100);
  const SetCase table[] = {
      {"DitherAllPictures", Variant(int16_t{1}), Effect::Modified},
      {"FileName", Variant("/docs/other.bmp"), Effect::Modified},
      {"NoWarningBoxes", Variant(true), Effect::Modified},
      {"ShowScrollBars", Variant(false), Effect::Modified},
      {"UsePrinterDialogBox", Variant(true), Effect::Modified},
      {"x1", Variant(int32_t{5}), Effect::Modified},
      {"x2", Variant(int32_t{6}), Effect::Modified},
      {"y1", Variant(int32_t{7}), Effect::Modified},
      {"y2", Variant(int32_t{8}), Effect::Modified},
      {"FilterSetupEnable", Variant(false), Effect::Modified},
      {"EnableContextMenu", Variant(false), Effect::Modified},
      {"QuickViewType", Variant(int16_t{1}), Effect::Modified},
      {"QVWidth", Variant(int32_t{64}), Effect::Modified},
      {"QVHeight", Variant(int32_t{48}), Effect::Modified},
      {"QVMono", Variant(true), Effect::Modified},
      {"FillPolygons", Variant(false), Effect::Refresh},
      {"KeepVectorColors", Variant(true), Effect::Refresh},
      {"Monochrome", Variant(true), Effect::Refresh},
      {"RasterScale", Variant(int16_t{7}), Effect::Refresh},  // out of its enumeration: stored
      {"ViewFlag", Variant(int16_t{0x24}), Effect::Refresh},
      {"ZoomLeft", Variant(10000.0), Effect::Refresh},
      {"ZoomTop", Variant(-4.5), Effect::Refresh},
      {"BackColor", Variant(uint32_t{0x80000000u | 15}), Effect::Repaint},
      {"ForeColor", Variant(uint32_t{0x00112233}), Effect::Repaint},
      {"BorderStyle", Variant(int16_t{1}), Effect::Repaint},
  };
  for (const SetCase& row : table) {
    for (int repeat = 0; repeat < 2; ++repeat) {  // the same value again does it again
      ASSERT_TRUE(host_->saveToStream(true));     // clears the modified flag
      // Empties the update region, so any region found afterwards comes from this put alone.
      ValidateRect(window, nullptr);
      // Clears the pending action for the same reason; Refresh rows must set rRefresh again.
      core_->m_pendingAction = 0;
      ASSERT_EQ(host_->put(row.name, row.value), S_OK) << row.name;
      // The set value is converted to the type the get reports before comparing, so a property
      // stored in its own type still matches what was written.
      EXPECT_TRUE(sameValue(host_->get(row.name), row.value.converted(host_->get(row.name).vt))) << row.name;
      EXPECT_TRUE(host_->isDirty()) << row.name;
      // Only Refresh rows leave rRefresh pending; Modified and Repaint rows must leave 0.
      EXPECT_EQ(core_->m_pendingAction, row.effect == Effect::Refresh ? rRefresh : 0) << row.name;
      // Refresh and Repaint rows both invalidate the window; Modified rows must leave it valid.
      EXPECT_EQ(GetUpdateRect(window, nullptr, FALSE) != FALSE, row.effect != Effect::Modified) << row.name;
    }
  }
  // Checked after the whole table, so the origin must still hold the last ZoomLeft and ZoomTop
  // values, 10000.0 and -4.5, after the colour and border rows have also been set.
  EXPECT_EQ(core_->m_originX, 10000.0) << "ZoomLeft moves the stored origin";
  EXPECT_EQ(core_->m_originY, -4.5);
}

// Without loadDocument, a Refresh property is still stored and marks the control dirty, but no
// action is left pending and the window stays valid.
TEST_F(ControlProperties, ARefreshWithoutADocumentAsksForNoPaint) {
  const HWND window = host_->showInWindow(50, 50);
  // Cleared so that the GetUpdateRect check below can only see an invalidation caused by the put.
  ValidateRect(window, nullptr);
  ASSERT_EQ(host_->put("Monochrome", Variant(true)), S_OK);
  EXPECT_EQ(core_->m_pendingAction, 0);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
  EXPECT_TRUE(host_->isDirty());
}

TEST_F(ControlProperties, ViewRotationTurnsThePageAndRefreshes) {
  loadDocument();
  ASSERT_EQ(host_->put("PageNumber", Variant(int32_t{2})), S_OK);
  // The PageNumber put logs its own engine call; clearing the log leaves only what the rotation
  // does.
  log_->clear();
  ASSERT_EQ(host_->put("ViewRotation", Variant(90.0)), S_OK);
  // The engine is asked to rotate the current page by the set angle: 90 degrees on page 2.
  EXPECT_EQ(*log_, (CallLog{"RotatePage(90,2)"}));
  // After the turn, the stored page size reads 50 wide by 100 high, and a refresh is pending to
  // redraw the page.
  EXPECT_EQ(core_->m_pageWidth, 50u);
  EXPECT_EQ(core_->m_pageHeight, 100u);
  EXPECT_EQ(core_->m_pendingAction, rRefresh);
}

TEST_F(ControlProperties, PageNumberSelectsOnlyPagesInRange) {
  loadDocument();
  struct Case {
    int32_t page;
    bool selects;
  };
  // Pages 1 and 2 select on the loaded document. For 3 and -1 the put still stores the number, but
  // it calls no SelectPage, leaves no refresh pending and leaves the control clean.
  for (const Case& c : {Case{1, true}, Case{2, true}, Case{3, false}, Case{-1, false}}) {
    // Saving clears the dirty flag, so the isDirty check reflects this put only.
    ASSERT_TRUE(host_->saveToStream(true));
    log_->clear();
    core_->m_pendingAction = 0;
    ASSERT_EQ(host_->put("PageNumber", Variant(c.page)), S_OK);
    EXPECT_EQ(host_->get("PageNumber").lVal, c.page) << "stored even when out of range";
    // The expected call text is built from the page number: page 2 expects exactly
    // "SelectPage(2)", and a rejected page expects an empty log.
    EXPECT_EQ(*log_, c.selects ? CallLog{"SelectPage(" + std::to_string(c.page) + ")"} : CallLog{});
    EXPECT_EQ(core_->m_pendingAction, c.selects ? rRefresh : 0) << c.page;
    EXPECT_EQ(host_->isDirty(), c.selects) << c.page;
  }
}

TEST_F(ControlProperties, ActionRecordsWhatTheNextPaintDoes) {
  const HWND window = host_->showInWindow(50, 50);
  struct Case {
    int16_t action;
    int32_t pending;  // -1: the pending action stays as it was
  };
  // Actions that paint are recorded as pending. rNone, rZoomWindow, rPan, 15 and -1 are stored but
  // leave the pending action as it was.
  const Case table[] = {{rView, rView},         {rZoomAll, rZoomAll},   {rZoom11, rZoom11},
                        {rZoomWidth, rZoomWidth}, {rZoomUp, rZoomUp},   {rZoomDown, rZoomDown},
                        {rZoomArea, rZoomArea}, {rRotate, rRotate},     {rPrint, rPrint},
                        {rRefresh, rRefresh},   {rMakeQV, rMakeQV},     {rNone, -1},
                        {rZoomWindow, -1},      {rPan, -1},             {15, -1},
                        {-1, -1}};
  for (const Case& c : table) {
    ASSERT_TRUE(host_->saveToStream(true));
    ValidateRect(window, nullptr);
    // Seeding 99, a value no row uses, tells an untouched pending action apart from one that was
    // reset to 0.
    core_->m_pendingAction = 99;
    ASSERT_EQ(host_->put("Action", Variant(c.action)), S_OK);
    EXPECT_EQ(host_->get("Action").iVal, c.action) << "stored as set";
    EXPECT_EQ(core_->m_pendingAction, c.pending == -1 ? 99 : c.pending) << c.action;
    const auto update = platform::findWindow(window)->updateRegion();
    // The window is invalidated exactly when an action was recorded, and any such invalidation
    // asks for the background to be erased.
    EXPECT_EQ(update.pending, c.pending != -1) << c.action;
    EXPECT_TRUE(!update.pending || update.erase) << c.action;
    // Every Action put marks the control dirty, including the ignored values.
    EXPECT_TRUE(host_->isDirty()) << c.action;
  }
}

TEST_F(ControlProperties, HdcRefusesASetAndBmpIgnoresOne) {
  // Seeds the render DC, so the get after the refused put shows that the stored value was kept.
  core_->m_renderDC = 77;
  // The refused put returns CTL_E_SETNOTSUPPORTED, leaves an error description, keeps 77 and does
  // not mark the control dirty.
  EXPECT_EQ(host_->put("hDC", Variant(int32_t{5})), CTL_E_SETNOTSUPPORTED);
  EXPECT_FALSE(host_->lastErrorDescription().empty());
  EXPECT_EQ(host_->get("hDC").lVal, 77);
  EXPECT_FALSE(host_->isDirty());

  // A Bmp put succeeds but stores nothing; with no picture kept, the get still returns a null
  // dispatch.
  EXPECT_EQ(host_->put("Bmp", Variant::dispatch(nullptr)), S_OK);
  EXPECT_EQ(host_->get("Bmp").pdispVal, nullptr);
  // Once a render kept a picture, Bmp hands out that picture.
  const HDC dc = CreateCompatibleDC(0);
  // Gives the control a kept picture built from an 8 by 8 bitmap compatible with a memory DC; the
  // DC is deleted once the picture is made.
  ASSERT_TRUE(core_->m_picture.CreateFromBitmap(CreateCompatibleBitmap(dc, 8, 8)));
  DeleteDC(dc);
  const Variant picture = host_->get("Bmp");
  ASSERT_EQ(picture.vt, VT_DISPATCH);
  ASSERT_NE(picture.pdispVal, nullptr);
  EXPECT_EQ(host_->put("Bmp", Variant::dispatch(nullptr)), S_OK);
  EXPECT_EQ(host_->get("Bmp").pdispVal, picture.pdispVal) << "a set changes nothing";
}

TEST_F(ControlProperties, MethodsCountPagesAndAbort) {
  Variant pages;
  // GetNumPages takes no arguments. It reports 0 before any document and 3 once the test document
  // loads, and passing one argument is refused with DISP_E_BADPARAMCOUNT.
  ASSERT_EQ(host_->call("GetNumPages", {}, &pages), S_OK);
  EXPECT_EQ(pages.lVal, 0);
  loadDocument();
  ASSERT_EQ(host_->call("GetNumPages", {}, &pages), S_OK);
  EXPECT_EQ(pages.lVal, 3);
  EXPECT_EQ(host_->call("FilterList"), S_OK);
  EXPECT_EQ(host_->call("AboutBox"), S_OK);
  EXPECT_EQ(host_->call("GetNumPages", {Variant(1)}), DISP_E_BADPARAMCOUNT);

  // With m_busy clear, AbortOperation sets m_abortRequested and also drops an action that is
  // pending but not yet painted.
  core_->m_pendingAction = rZoomUp;
  ASSERT_EQ(host_->call("AbortOperation"), S_OK);
  EXPECT_TRUE(core_->m_abortRequested);
  EXPECT_EQ(core_->m_pendingAction, 0) << "an action asked for but not painted is dropped";
  // With m_busy set, the abort leaves the pending action for the running paint.
  core_->m_busy = TRUE;
  core_->m_pendingAction = rZoomUp;
  host_->call("AbortOperation");
  EXPECT_EQ(core_->m_pendingAction, rZoomUp) << "a running paint keeps its action";
  // Puts the core back to idle after the check.
  core_->m_busy = FALSE;
}

// Flattens recorded events into a name plus integer arguments, so whole lists compare at once.
// Each argument must also be VT_I2, so an event fired with a wider type fails here even if its
// number is right.
std::vector<std::pair<std::string, std::vector<int32_t>>> namedEvents(const HostedControl& host_) {
  std::vector<std::pair<std::string, std::vector<int32_t>>> result;
  for (const ControlEvent& event : host_.events()) {
    std::vector<int32_t> arguments;
    for (const Variant& argument : event.arguments) {
      EXPECT_EQ(argument.vt, VT_I2) << event.name;
      arguments.push_back(argument.toInt());
    }
    result.emplace_back(event.name, arguments);
  }
  return result;
}

using ControlEvents = ControlFixture;

TEST_F(ControlEvents, ProgressIsCappedAtOneHundredAndAnAbortStopsTheEngine) {
  // The engine reports these three progress values while the document opens.
  engine_->progress = {10, 150, -5};
  loadDocument();
  // Only values above 100 are capped: 150 arrives as 100, while 10 and -5 pass unchanged.
  EXPECT_EQ(namedEvents(*host_), (decltype(namedEvents(*host_)){
                                    {"Progress", {10}}, {"Progress", {100}}, {"Progress", {-5}}}));
  // Each progress callback answered 1, letting the open continue.
  EXPECT_EQ(engine_->answers, (std::vector<int32_t>{1, 1, 1}));

  host_->clearEvents();
  // After an abort, the next open returns 0 after a single Progress event, and the engine's last
  // recorded answer is 0.
  host_->call("AbortOperation");
  EXPECT_EQ(core_->OpenDocumentFile(), 0);
  EXPECT_EQ(namedEvents(*host_), (decltype(namedEvents(*host_)){{"Progress", {10}}}));
  EXPECT_EQ(engine_->answers.back(), 0) << "the callback answers stop";
}

TEST_F(ControlEvents, BreakWhileIdleFiresViewCompleteWithTheLastStatus) {
  // rBreak with m_busy clear fires ViewComplete at once with the stored m_viewStatus (-3 here),
  // clears the pending action and requests an abort.
  core_->m_viewStatus = -3;
  core_->m_pendingAction = rZoomAll;
  ASSERT_EQ(host_->put("Action", Variant(rBreak)), S_OK);
  EXPECT_EQ(namedEvents(*host_), (decltype(namedEvents(*host_)){{"ViewComplete", {-3}}}));
  EXPECT_EQ(core_->m_pendingAction, 0);
  EXPECT_TRUE(core_->m_abortRequested);

  host_->clearEvents();
  core_->m_busy = TRUE;  // a paint is running: it fires ViewComplete when it ends
  host_->put("Action", Variant(rBreak));
  EXPECT_TRUE(host_->events().empty());
  core_->m_busy = FALSE;
}

}  // namespace
}  // namespace quorlin::control::testing
