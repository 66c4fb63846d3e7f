// The control's menu and dialogs as the Qt backend shows them, on Qt's
// offscreen platform: a right click's QMenu choice reaches the control, each
// dialog's widgets sit where its template puts them through the dialog
// font's units, typing and clicking in the Filters dialog reach its
// handler, and the About box shows the module's logo.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <cstring>

#include "dialog_templates.h"
#include "fake_engine.h"
#include "popup_driver.h"
#include "qt_test_application.h"
#include "quorlin/platform/dialog.h"
#include "quorlin/qt/control_window.h"
#include "quorlin/qt/dialog_presenter.h"
#include "quorlin_prop_page.h"

namespace quorlin::control::testing {
namespace {

using com::Variant;
using qt::testing::PopupDriver;
using namespace platform;

// Where each control of `items` sits in pixels, by the template font's units.
std::vector<QRect> templatePlaces(const DialogTemplate& dialogTemplate, size_t count) {
  // The base units are computed once from the template's font name and point size, and the same
  // units convert every item.
  const DialogBaseUnits base = dialogBaseUnits(dialogTemplate.fontName, dialogTemplate.pointSize);
  std::vector<QRect> places;
  // Stops at the smaller of count and the template's item count, so asking for more places than
  // there are items is harmless.
  for (size_t i = 0; i < count && i < dialogTemplate.items.size(); ++i) {
    const RECT r = dialogUnitsToPixels(dialogTemplate.items[i].units, base);
    // RECT edges become a QRect origin and size; for example, left 10 and right 60 give width 50.
    places.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  return places;
}

// The widgets' places; a drop-down list keeps only its top, left and width.
std::vector<QRect> shownPlaces(QWidget& shown, const DialogTemplate& dialogTemplate) {
  std::vector<QRect> places;
  // Widgets are paired with template items by index, so this list must come back in template
  // order.
  const std::vector<QWidget*> widgets = qt::dialogItemWidgets(*qobject_cast<QDialog*>(&shown));
  for (size_t i = 0; i < widgets.size() && i < dialogTemplate.items.size(); ++i) {
    QRect place = widgets[i]->geometry();
    // For a combo box, the height is recomputed from the same base units templatePlaces uses, so
    // the two lists agree on it by construction.
    if (dialogTemplate.items[i].kind == DialogItemKind::ComboBox) {
      const RECT r = dialogUnitsToPixels(dialogTemplate.items[i].units,
                                         dialogBaseUnits(dialogTemplate.fontName, dialogTemplate.pointSize));
      place.setHeight(r.bottom - r.top);
    }
    places.push_back(place);
  }
  return places;
}

// Finds the template item with the given id and casts the widget at the same index. Returns null
// when no item has that id or when qobject_cast finds the widget is not a W.
template <typename W>
W* widgetOf(QWidget& shown, int id, const DialogTemplate& dialogTemplate) {
  const std::vector<QWidget*> widgets = qt::dialogItemWidgets(*qobject_cast<QDialog*>(&shown));
  for (size_t i = 0; i < widgets.size() && i < dialogTemplate.items.size(); ++i)
    if (dialogTemplate.items[i].id == id) return qobject_cast<W*>(widgets[i]);
  return nullptr;
}

// Shows a real Qt window and waits until Qt reports it exposed before attaching the control, so
// the menu and dialogs open over a shown window.
class QtControl : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    window_ = std::make_unique<qt::ControlWindow>();
    window_->resizeClientArea(QSize(200, 150));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(host_->attachToWindow(window_->handle()));
    // Gives two filters type names, and gives the first a priority whose low 16 bits, 5, are what
    // the Filters dialog shows.
    std::strcpy(engine_->filters[0].fileTypeText, "TIFF Group 4");
    std::strcpy(engine_->filters[1].fileTypeText, "dBase");
    engine_->filters[0].priority = 0x00070005;
  }
  // The control is released before its window is destroyed, and only then does the base fixture
  // tear down.
  void TearDown() override {
    host_->release();
    window_.reset();
    ControlFixture::TearDown();
  }
  std::unique_ptr<qt::ControlWindow> window_;
};

TEST_F(QtControl, AChoiceInTheRealMenuReachesTheControl) {
  loadDocument();
  // With an action already set, a right click at (50, 50) must open a QMenu.
  ASSERT_EQ(host_->put("Action", Variant(int16_t{rZoomUp})), S_OK);
  QStringList shown;
  // The callback runs on the popup. It lists each non-separator item's command id from its data,
  // requires ids 101 and 110 among them, and picks CMD_ZOOM_ALL.
  PopupDriver driver([&](QWidget& popup) {
    auto* menu = qobject_cast<QMenu*>(&popup);
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) shown << QString::number(action->data().toUInt());
    EXPECT_TRUE(PopupDriver::choose(*menu, CMD_ZOOM_ALL));
  });
  QTest::mouseClick(window_->clientArea(), Qt::RightButton, {}, QPoint(50, 50));
  // timedOut being false means the popup appeared and the callback ran.
  EXPECT_FALSE(driver.timedOut());
  EXPECT_TRUE(shown.contains("101") && shown.contains("110")) << shown.join(' ').toStdString();
  // Choosing the item sets the control's action to rZoomAll.
  EXPECT_EQ(core_->m_action, rZoomAll);
}

TEST_F(QtControl, TheFiltersDialogsWidgetsSitAtTheTemplatesPlaces) {
  std::vector<QRect> places;
  PopupDriver driver([&](QWidget& shown) {
    places = shownPlaces(shown, FILTERS_TEMPLATE);
    // reject closes the dialog without applying anything.
    qobject_cast<QDialog*>(&shown)->reject();
  });
  ASSERT_EQ(host_->call("FilterList"), S_OK);
  EXPECT_FALSE(driver.timedOut());
  EXPECT_EQ(places, templatePlaces(FILTERS_TEMPLATE, FILTERS_TEMPLATE.items.size()));
}

TEST_F(QtControl, ThePropertyFramesPageSitsAtItsTemplatesPlaces) {
  // Setting RasterScale to 2 before the page opens makes the combo show the third scale name,
  // "Scale to Gray".
  ASSERT_EQ(host_->put("RasterScale", Variant(int16_t{2})), S_OK);
  std::vector<QRect> places;
  QString scale;
  PopupDriver driver([&](QWidget& shown) {
    places = shownPlaces(shown, PROP_PAGE_TEMPLATE);
    places.resize(std::min(places.size(), PROP_PAGE_TEMPLATE.items.size()));
    if (auto* combo = widgetOf<QComboBox>(shown, IDC_PAGE_RASTER_SCALE, PROP_PAGE_TEMPLATE))
      scale = combo->currentText();
    qobject_cast<QDialog*>(&shown)->reject();
  });
  auto* page = new CQuorlinPropPage(reinterpret_cast<const void*>(&GlobalAlloc));
  IUnknown* control = host_->dispatch();
  // The page gets the control as its one object and is shown modally in a frame. It is then
  // detached with SetObjects(0, nullptr) before its last Release.
  ASSERT_EQ(page->SetObjects(1, &control), S_OK);
  EXPECT_EQ(runPropertyFrame(0, "Quorlin Control", page), S_OK);
  page->SetObjects(0, nullptr);
  page->Release();
  EXPECT_FALSE(driver.timedOut());
  EXPECT_EQ(places, templatePlaces(PROP_PAGE_TEMPLATE, PROP_PAGE_TEMPLATE.items.size()));
  EXPECT_EQ(scale, "Scale to Gray");
}

TEST_F(QtControl, APriorityTypedInTheFiltersDialogIsStoredOnClose) {
  struct Case {
    const char* typed;
    bool prompt;
    int32_t stored;
  };
  // The stored priority keeps the high half 0x0007 and takes the typed number in its low 16 bits.
  // 42 gives 0x0007002A; 70000 keeps 70000 - 65536 = 4464; "abc" brings up the integer prompt and
  // leaves the low half 0.
  const Case cases[] = {{"42", false, 0x00070000 | 42}, {"70000", false, 0x00070000 | 4464}, {"abc", true, 0x00070000}};
  for (const Case& c : cases) {
    // Reset for each case, because the previous case stored a new value.
    engine_->filters[0].priority = 0x00070005;
    QString prompt;
    bool openAfterPrompt = false;
    PopupDriver driver([&](QWidget& shown) {
      // The callback runs for every popup. A message box is the integer prompt: it is answered
      // with OK, and returning skips the Filters dialog steps for that call.
      if (auto* box = qobject_cast<QMessageBox*>(&shown)) {
        prompt = box->text();
        box->button(QMessageBox::Ok)->click();
        return;
      }
      auto* priority = widgetOf<QLineEdit>(shown, IDC_FILTER_PRIORITY, FILTERS_TEMPLATE);
      auto* close = widgetOf<QPushButton>(shown, IDC_FILTER_CLOSE, FILTERS_TEMPLATE);
      ASSERT_TRUE(priority && close);
      EXPECT_EQ(priority->text(), "5");
      // Selecting everything makes the typed keys replace "5" rather than add to it.
      priority->selectAll();
      QTest::keyClicks(priority, c.typed);
      QTest::mouseClick(close, Qt::LeftButton);
      // The dialog is still visible after Close only when the typed text was refused; Escape then
      // closes it.
      openAfterPrompt = shown.isVisible();
      if (openAfterPrompt) QTest::keyClick(&shown, Qt::Key_Escape);
    });
    ASSERT_EQ(host_->call("FilterList"), S_OK);
    EXPECT_FALSE(driver.timedOut()) << c.typed;
    EXPECT_EQ(engine_->filters[0].priority, c.stored) << c.typed;
    EXPECT_EQ(openAfterPrompt, c.prompt) << c.typed;
    EXPECT_EQ(prompt, c.prompt ? QString(framework::DDX_INTEGER_PROMPT) : QString()) << c.typed;
  }
}

TEST_F(QtControl, TheAboutBoxShowsTheModulesLogoAndTheMakersLines) {
  // A separately created control opens the About box, not the one attached to the fixture's
  // window.
  auto hosted = HostedControl::create();
  ASSERT_TRUE(hosted) << hosted.error().message;
  QImage logo;
  QStringList texts;
  std::vector<QRect> places;
  PopupDriver driver([&](QWidget& shown) {
    places = shownPlaces(shown, ABOUT_TEMPLATE);
    // A label with a pixmap is taken as the logo; every other label's text is collected.
    for (QLabel* label : shown.findChildren<QLabel*>()) {
      if (!label->pixmap().isNull()) logo = label->pixmap().toImage();
      else texts << label->text();
    }
    qobject_cast<QDialog*>(&shown)->reject();
  });
  ASSERT_EQ((*hosted)->call("AboutBox"), S_OK);
  EXPECT_FALSE(driver.timedOut());
  EXPECT_EQ(places, templatePlaces(ABOUT_TEMPLATE, ABOUT_TEMPLATE.items.size()));
  ASSERT_FALSE(logo.isNull()) << "bitmap 203 of the control module";
  EXPECT_EQ(logo.size(), QSize(48, 30));
  // Counts non-white pixels. More than 100 of the 48 by 30 = 1440 pixels shows that something is
  // drawn.
  int inked = 0;
  for (int y = 0; y < logo.height(); ++y)
    for (int x = 0; x < logo.width(); ++x) inked += logo.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
  EXPECT_GT(inked, 100) << "a drawn mark and wordmark, not a blank";
  EXPECT_TRUE(texts.contains("Quorlin Control, Version 1.54"));
  EXPECT_EQ(texts.size(), 3) << "the version and two lines naming the maker";
}

}  // namespace
}  // namespace quorlin::control::testing
