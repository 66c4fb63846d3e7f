// The Filters dialog, driven as a user would: the shown record, typing a
// priority, ticking the exclusion, selecting another filter, Close and Esc,
// the setup button and the customisation library's labels.
#include <cstring>

#include "fake_engine.h"
#include "dialog_templates.h"
#include "filters_dialog.h"
#include "quorlin/platform/dialog.h"

namespace quorlin::control::testing {
namespace {

using com::Variant;
using namespace platform;

// Texts "label N" for the dialog's numbers 1 to 12.
class LabelHook final : public HookApi {
 public:
  int32_t HookAbout(HWND) override { return 0; }
  int32_t HookDocumentClosing(DocumentRecord*) override { return 1; }
  int32_t HookDocumentOpening(DocumentRecord*) override { return 1; }
  // Numbers above 12 get no text and a 0 answer.
  int32_t HookGetText(int32_t number, char* buffer, int32_t size) override {
    if (number > 12) return 0;
    snprintf(buffer, static_cast<size_t>(size), "label %d", number);
    return 1;
  }
};

class FiltersDialog : public ControlFixture {
 protected:
  // Two filters are described on the fake engine and earlier message boxes are cleared, so each
  // case counts only its own prompt.
  void SetUp() override {
    ControlBindings bindings;
    auto fakeEngine = std::make_unique<FakeEngine>(log_);
    engine_ = fakeEngine.get();
    bindings.engine = std::move(fakeEngine);
    bindings.hook = std::make_unique<LabelHook>();
    bindings.moduleAddress = reinterpret_cast<const void*>(&GlobalAlloc);
    core_ = new CQuorlinCtrl(std::move(bindings));
    auto hosted = HostedControl::adopt(com::ComPtr<IUnknown>::adopt(static_cast<IDispatch*>(core_)), {});
    ASSERT_TRUE(hosted) << hosted.error().message;
    host_ = std::move(*hosted);
    host_->showInWindow(100, 100);
    // Priority 0x00070005: the dialog shows and edits only the low half, 5, and a stored value
    // keeps the high half, 0x0007.
    describe(0, "Raster", "TIFF Group 4", "TIF", 0x0130, 0x00070005);
    // Version 0x1234 shows as "1.2.3.D." once this filter is selected.
    describe(1, "Table", "dBase", "DBF", 0x1234, 9);
    headlessMessageBoxes().clear();
  }
  // Fills slot i of the fake engine's filters; each text must fit its fixed array, because strcpy
  // does not check the length.
  void describe(int i, const char* name, const char* type, const char* extension, uint16_t version,
                int32_t priority) {
    FilterDescriptor& f = engine_->filters[i];
    std::strcpy(f.name, name);
    std::strcpy(f.designer, "Corvalen");
    std::strcpy(f.fileTypeText, type);
    std::strcpy(f.extension, extension);
    f.version = version;
    f.priority = priority;
  }
  // Opens the dialog through FilterList and runs `steps` in it.
  void open(std::function<void(HWND)> steps) {
    // The steps are scripted first because the dialog runs inside the FilterList call.
    scriptHeadlessDialog(std::move(steps));
    ASSERT_EQ(host_->call("FilterList"), S_OK);
  }
  // A missing item fails the test but returns an empty state, so the checks after it still run.
  static DialogItemState item(HWND dialog, int id) {
    for (const DialogItemState& state : dialogState(dialog).items)
      if (state.id == id) return state;
    ADD_FAILURE() << "no item " << id;
    return {};
  }
  static std::string text(HWND dialog, int id) { return item(dialog, id).text; }
};

TEST(FilterVersion, EveryComponentEndsWithADot) {
  // As the cases show, 0x1234 gives 1, 2 and 3, with its low nibble 4 as the letter D; 0xFFFF
  // gives the longest text.
  const std::pair<uint16_t, const char*> cases[] = {
      {0x0130, "1.3."}, {0x0220, "2.2."}, {0x0102, "1.0.B."}, {0x1234, "1.2.3.D."}, {0x1200, "1.2."},
      {0xFFFF, "15.15.15.O."},  // the longest, 11 characters
  };
  for (const auto& [version, expected] : cases) EXPECT_EQ(FormatFilterVersion(version), expected) << version;
}

TEST_F(FiltersDialog, OpensOnTheFirstFilterWithTheLibrarysLabels) {
  open([](HWND d) {
    EXPECT_EQ(dialogState(d).title, "Filters");
    EXPECT_EQ(item(d, IDC_FILTER_LIST).lines, (std::vector<std::string>{"TIFF Group 4", "dBase"}));
    EXPECT_EQ(item(d, IDC_FILTER_LIST).selection, 0);
    EXPECT_EQ(text(d, IDC_FILTER_NAME), "Raster");
    EXPECT_EQ(text(d, IDC_FILTER_DESIGNER), "Corvalen");
    EXPECT_EQ(text(d, IDC_FILTER_FILE_TYPE), "TIFF Group 4");
    EXPECT_EQ(text(d, IDC_FILTER_EXTENSION), "TIF");
    EXPECT_EQ(text(d, IDC_FILTER_VERSION), "1.3.");
    EXPECT_EQ(text(d, IDC_FILTER_PRIORITY), "5") << "the lower 16 bits";
    EXPECT_EQ(item(d, IDC_FILTER_PRIORITY_SPIN).position, 5);
    EXPECT_EQ(item(d, IDC_FILTER_PRIORITY_SPIN).maximum, 100);
    EXPECT_EQ(item(d, IDC_FILTER_PRIORITY_SPIN).buddy, IDC_FILTER_PRIORITY);
    // The hook's labels land on dialog items by number, for example label 1 on item 222 and label
    // 12 on item 1.
    EXPECT_EQ(text(d, 222), "label 1");
    EXPECT_EQ(text(d, 219), "label 9");
    EXPECT_EQ(text(d, 1), "label 12");
    selectItemLine(d, IDC_FILTER_LIST, 1);
    EXPECT_EQ(text(d, IDC_FILTER_VERSION), "1.2.3.D.");
  });
}

TEST_F(FiltersDialog, ClosingStoresTheTypedPriorityCutTo16Bits) {
  struct Case {
    const char* typed;
    int32_t lowHalf;
    bool prompt;
  };
  // 70000 is 0x11170, so its low 16 bits are 4464; -1 keeps all sixteen, 0xFFFF; "abc" brings up
  // the integer prompt and ends with a low half of 0.
  const Case cases[] = {{"-1", 0xFFFF, false}, {"70000", 4464, false}, {"12", 12, false}, {"abc", 0, true}};
  for (const Case& c : cases) {
    SetUp();
    open([&c](HWND d) {
      typeIntoItem(d, IDC_FILTER_PRIORITY, c.typed);
      clickItem(d, IDC_FILTER_EXCLUDE);
      clickItem(d, IDC_FILTER_CLOSE);
      EXPECT_EQ(!isDialogEnded(d), c.prompt) << c.typed << ": a prompt keeps the dialog open";
      // Esc is pressed only in the prompt case, where Close left the dialog open.
      if (c.prompt) pressEscape(d);
    });
    EXPECT_EQ(engine_->filters[0].priority, 0x00070000 | c.lowHalf) << c.typed;
    EXPECT_EQ(engine_->filters[0].excluded, 1) << c.typed;
    ASSERT_EQ(headlessMessageBoxes().size(), c.prompt ? 1u : 0u) << c.typed;
    if (c.prompt) {
      EXPECT_EQ(headlessMessageBoxes()[0].text, framework::DDX_INTEGER_PROMPT);
    }
  }
  // A stored low half of 0xFFFF shows unsigned, as 65535.
  SetUp();
  engine_->filters[0].priority = 0xFFFF;
  open([](HWND d) { EXPECT_EQ(text(d, IDC_FILTER_PRIORITY), "65535"); });
}

TEST_F(FiltersDialog, SelectingAnotherFilterStoresTheFirstsEditsAndEscDropsTheShownOnes) {
  open([](HWND d) {
    typeIntoItem(d, IDC_FILTER_PRIORITY, "42");
    clickItem(d, IDC_FILTER_EXCLUDE);
    // Selecting another line stores filter 0's edits before showing filter 1.
    selectItemLine(d, IDC_FILTER_LIST, 1);
    EXPECT_EQ(text(d, IDC_FILTER_PRIORITY), "9");
    EXPECT_FALSE(item(d, IDC_FILTER_EXCLUDE).checked);
    typeIntoItem(d, IDC_FILTER_PRIORITY, "77");
    // Esc drops the 77 typed for filter 1, which is still the one shown.
    pressEscape(d);
  });
  EXPECT_EQ(engine_->filters[0].priority, 0x00070000 | 42);
  EXPECT_EQ(engine_->filters[0].excluded, 1);
  EXPECT_EQ(engine_->filters[1].priority, 9) << "Esc dropped the shown filter's edit";
}

TEST_F(FiltersDialog, SetupButtonFollowsTheHostAndTheFilter) {
  struct Case {
    bool allowed;
    int32_t hasSetup;
    bool enabled;
  };
  // The Setup button is enabled only when the host allows it and the filter has a setup.
  for (const Case& c : {Case{true, 1, true}, Case{true, 0, false}, Case{false, 1, false}}) {
    SetUp();
    engine_->filters[0].hasSetup = c.hasSetup;
    ASSERT_EQ(host_->put("FilterSetupEnable", Variant(c.allowed)), S_OK);
    log_->clear();
    open([&c](HWND d) {
      EXPECT_EQ(item(d, IDC_FILTER_SETUP).enabled, c.enabled);
      // Clicking a disabled button must not reach the engine, so SetupFilter is logged once at
      // most.
      clickItem(d, IDC_FILTER_SETUP);
    });
    EXPECT_EQ(std::count(log_->begin(), log_->end(), "SetupFilter"), c.enabled ? 1 : 0);
  }
}

TEST_F(FiltersDialog, WithoutFiltersTheTemplateStaysAndSetupIsOff) {
  // With no filters, the dialog keeps its template texts and shows priority 0.
  engine_->filterCount = 0;
  log_->clear();
  open([](HWND d) {
    EXPECT_TRUE(item(d, IDC_FILTER_LIST).lines.empty());
    EXPECT_EQ(text(d, 222), "@Description of Selected Filter") << "labels only with a filter loaded";
    EXPECT_EQ(text(d, IDC_FILTER_NAME), "");
    EXPECT_EQ(text(d, IDC_FILTER_PRIORITY), "0");
    EXPECT_FALSE(item(d, IDC_FILTER_SETUP).enabled);
    // Setup does nothing here, while Close still ends the dialog.
    clickItem(d, IDC_FILTER_SETUP);
    clickItem(d, IDC_FILTER_CLOSE);
    EXPECT_TRUE(isDialogEnded(d));
  });
  EXPECT_EQ(std::count(log_->begin(), log_->end(), "SetupFilter"), 0);
}

TEST_F(FiltersDialog, TheMenuItemOpensIt) {
  // The engine is started first so that the Filters menu item is enabled.
  ASSERT_EQ(core_->StartEngineAndFilters(), 1);
  bool opened = false;
  open([&opened](HWND d) {
    opened = true;
    pressEscape(d);
  });
  ASSERT_TRUE(opened);
  opened = false;
  // This time the script only notes that the dialog opened.
  scriptHeadlessDialog([&opened](HWND) { opened = true; });
  const HWND window = core_->GetControlWindow();
  auto& surface = dynamic_cast<HeadlessWindow&>(*findWindow(window));
  surface.scriptMenuChoice(CMD_FILTERS);
  // A button-up alone shows the menu and takes the scripted choice.
  SendMessageA(window, WM_RBUTTONUP, 0, 0);
  EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace quorlin::control::testing
