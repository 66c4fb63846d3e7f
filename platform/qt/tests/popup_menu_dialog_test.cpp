// Popup menus and template dialogs under real Qt widgets on Qt's offscreen
// platform: a right click's menu is a QMenu whose choice comes back as the
// command; a dialog's widgets sit where the template puts them and carry a
// user's typing, ticking, selecting, arrows and clicks to the handler.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <array>
#include <string>
#include <vector>

#include "popup_driver.h"
#include "qt_test_application.h"
#include "quorlin/platform/dialog.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/qt/control_window.h"
#include "quorlin/qt/dialog_presenter.h"

namespace quorlin::qt::testing {
namespace {

using platform::DialogItemKind;
using platform::DialogItemTemplate;
using K = DialogItemKind;

// On a right-button release, tracks a menu at the pointer and keeps the commands.
class MenuOwner final : public platform::MessageHandler {
 public:
  // Becomes the window's handler at once; the window must outlive it, since the destructor
  // detaches it through the same handle.
  explicit MenuOwner(HWND window) : window_(window) { platform::setMessageHandler(window, this); }
  ~MenuOwner() { platform::setMessageHandler(window_, nullptr); }
  LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    // Records the command id from the low word of each WM_COMMAND, which is how the menu's choice
    // reaches the tests.
    if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
    // Graying 107 here, not when the menu is built, checks that WM_INITMENUPOPUP arrives before
    // the menu shows and that a change made then reaches the QMenu.
    if (message == WM_INITMENUPOPUP) EnableMenuItem(static_cast<HMENU>(wParam), 107, MF_GRAYED);
    if (message != WM_RBUTTONUP) return 0;
    const HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 101, "&Zoom All");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 107, "&Next Page");
    AppendMenuA(menu, MF_STRING, 110, "&About...");
    // The release point sits in lParam as two signed 16-bit words, so a point left of or above the
    // client area stays negative.
    POINT at{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    ClientToScreen(window, &at);
    // Kept in screen device pixels; the first test compares it with Qt's logical position times
    // the ratio.
    shownAt = at;
    // TPM_LEFTALIGN | TPM_TOPALIGN puts the menu's top-left corner at the point, which the first
    // test checks against QMenu::pos.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, at.x, at.y, 0, window, nullptr);
    DestroyMenu(menu);
    return 0;
  }
  std::vector<UINT> commands;
  POINT shownAt{};

 private:
  HWND window_;
};

// Each test gets a fresh client area of 200 by 150, shown and exposed before any click.
class QtPopupMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resizeClientArea(QSize(200, 150));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // (40, 30) is in the client area's logical pixels; the tests map the same point to check where
  // the menu lands.
  void rightClick() { QTest::mouseClick(window.clientArea(), Qt::RightButton, {}, QPoint(40, 30)); }

  // Declared before owner, so the handle owner takes already exists, and owner detaches before the
  // window is destroyed.
  ControlWindow window;
  MenuOwner owner{window.handle()};
};

TEST_F(QtPopupMenu, ShowsTheItemsAtThePointerAndSendsTheChosenCommand) {
  QStringList texts;
  std::vector<bool> enabled;
  QPoint shownAt;
  // The driver runs this once the menu shows in rightClick's event loop, reading the items before
  // choosing 101.
  PopupDriver driver([&](QWidget& shown) {
    auto* menu = qobject_cast<QMenu*>(&shown);
    ASSERT_TRUE(menu);
    shownAt = menu->pos();
    for (QAction* action : menu->actions()) {
      texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
      enabled.push_back(action->isEnabled());
    }
    EXPECT_TRUE(PopupDriver::choose(*menu, 101));
  });
  rightClick();
  EXPECT_FALSE(driver.timedOut());
  EXPECT_EQ(texts, QStringList({"&Zoom All", "-", "&Next Page", "&About..."}));
  // The separator has its own entry, which is true.
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, true})) << "grayed on WM_INITMENUPOPUP";
  EXPECT_EQ(owner.commands, std::vector<UINT>{101});
  const QPoint pointer = window.clientArea()->mapToGlobal(QPoint(40, 30));
  // QMenu::pos is logical, hence the comparison with mapToGlobal rather than with owner.shownAt.
  EXPECT_EQ(shownAt, pointer) << "the menu's corner at the pointer";
  const qreal ratio = window.clientArea()->devicePixelRatioF();
  // At a ratio of 2, a pointer at logical x 100 must reach the handler as 200.
  EXPECT_EQ(owner.shownAt.x, std::lround(pointer.x() * ratio)) << "ClientToScreen in device pixels";
}

TEST_F(QtPopupMenu, AMnemonicChoosesAndEscChoosesNothing) {
  // Each case opens a new menu under a new driver; a key that chooses nothing is followed by Esc,
  // so each case ends with the menu closed.
  const std::pair<Qt::Key, std::vector<UINT>> cases[] = {
      {Qt::Key_A, {110}},  // "&About..."
      {Qt::Key_Escape, {}},
      {Qt::Key_N, {}},  // "&Next Page" is grayed: no choice
  };
  for (const auto& [key, commands] : cases) {
    owner.commands.clear();
    // A plain copy for the lambda to capture by value.
    const Qt::Key pressed = key;
    PopupDriver driver([pressed](QWidget& shown) {
      const QPointer<QWidget> menu(&shown);
      QTest::keyClick(&shown, pressed);
      // The QPointer tells whether the mnemonic closed and destroyed the menu; only a menu still
      // up gets the Esc.
      if (menu && menu->isVisible()) QTest::keyClick(menu, Qt::Key_Escape);  // nothing chosen yet
    });
    rightClick();
    EXPECT_FALSE(driver.timedOut());
    // Exactly one menu reached this case's driver.
    EXPECT_EQ(driver.shown(), 1);
    EXPECT_EQ(owner.commands, commands) << key;
  }
}

// A dialog of every kind of control.
constexpr int ID_NAME = 10, ID_COUNT = 11, ID_SPIN = 12, ID_TICK = 13, ID_LIST = 14, ID_COMBO = 15, ID_WARN = 16;
// Each entry holds a control id (-1 for none), a kind, a text, a style and a placement in dialog
// units. dialogItemWidgets returns widgets in this order, so the tests index them by position: 2
// is the name's edit, 9 the Warn button.
constexpr std::array<DialogItemTemplate, 11> ITEMS{{
    {-1, K::GroupBox, "&Settings", 0, {7, 7, 180, 90}},
    {-1, K::Label, "&Name:", 0, {14, 20, 30, 8}},
    {ID_NAME, K::Edit, "", WS_BORDER, {50, 18, 80, 12}},
    {ID_COUNT, K::Edit, "", WS_BORDER, {50, 34, 30, 12}},
    {ID_SPIN, K::UpDown, "", UDS_AUTOBUDDY | UDS_SETBUDDYINT, {81, 34, 10, 12}},
    {ID_TICK, K::CheckBox, "&Tick", WS_TABSTOP, {14, 52, 60, 10}},
    {ID_LIST, K::ListBox, "", LBS_NOTIFY, {100, 34, 80, 40}},
    {ID_COMBO, K::ComboBox, "", CBS_DROPDOWNLIST, {14, 66, 70, 50}},
    {-1, K::SunkenText, "sunken", SS_SUNKEN, {14, 80, 70, 10}},
    {ID_WARN, K::PushButton, "&Warn", WS_TABSTOP, {80, 102, 50, 14}},
    {IDOK, K::DefaultPushButton, "OK", WS_TABSTOP, {137, 102, 50, 14}},
}};
// A popup with a caption whose size in dialog units the first test turns into the QDialog's pixel
// size, in the face and point size the base units come from.
const platform::DialogTemplate TEMPLATE{WS_POPUP | WS_CAPTION, {0, 0, 194, 122}, "Every Control",
                                        "MS Sans Serif", 8, ITEMS};

// Fills the controls, keeps every notification, reads the values on OK.
class EveryControl final : public platform::MessageHandler {
 public:
  LRESULT windowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) override {
    if (message == WM_INITDIALOG) {
      SetDlgItemTextA(dialog, ID_NAME, "first");
      // MAKELPARAM(9, 0) puts the maximum in the low word and the minimum in the high word; the
      // position is then set to 3, which the buddy edit ID_COUNT shows.
      SendDlgItemMessageA(dialog, ID_SPIN, UDM_SETRANGE, 0, MAKELPARAM(9, 0));
      SendDlgItemMessageA(dialog, ID_SPIN, UDM_SETPOS, 0, MAKELPARAM(3, 0));
      for (const char* line : {"one", "two", "three"}) {
        SendDlgItemMessageA(dialog, ID_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
        SendDlgItemMessageA(dialog, ID_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
      }
      SendDlgItemMessageA(dialog, ID_COMBO, CB_SETCURSEL, 2, 0);
      // TRUE lets the runtime set the default focus.
      return TRUE;
    }
    if (message != WM_COMMAND) return 0;
    // Every command is recorded before it is acted on, so the list keeps the order the handler
    // heard them in.
    notifications.push_back({LOWORD(wParam), HIWORD(wParam)});
    // The name edit is disabled while the box is checked; the second test reads isEnabled right
    // after the click to see the state the handler left.
    if (LOWORD(wParam) == ID_TICK) EnableWindow(GetDlgItem(dialog, ID_NAME), !IsDlgButtonChecked(dialog, ID_TICK));
    // Opens a QMessageBox from inside the dialog's notification; the driver sees it as a new modal
    // window.
    if (LOWORD(wParam) == ID_WARN) MessageBoxA(dialog, "Careful", "Every Control", MB_OK | MB_ICONEXCLAMATION);
    if (LOWORD(wParam) == IDOK) {
      char text[64];
      GetDlgItemTextA(dialog, ID_NAME, text, sizeof text);
      name = text;
      // TRUE reads a signed number; the edit holds whatever the spin's buddy shows.
      count = static_cast<int>(GetDlgItemInt(dialog, ID_COUNT, nullptr, TRUE));
      listLine = static_cast<int>(SendDlgItemMessageA(dialog, ID_LIST, LB_GETCURSEL, 0, 0));
      comboLine = static_cast<int>(SendDlgItemMessageA(dialog, ID_COMBO, CB_GETCURSEL, 0, 0));
      EndDialog(dialog, IDOK);
    }
    // With cancelEnds false, the Cancel command still arrives but the dialog stays open, as the
    // Esc test needs.
    if (LOWORD(wParam) == IDCANCEL && cancelEnds) EndDialog(dialog, IDCANCEL);
    return 0;
  }
  std::vector<std::pair<int, int>> notifications;
  std::string name;
  int count = -1, listLine = -1, comboLine = -1;
  bool cancelEnds = true;
};

class QtDialog : public ::testing::Test {
 protected:
  // Installs this test's presenter for runModalDialog and puts the previous one back afterwards,
  // so later tests see the presenter they had.
  void SetUp() override { previous_ = platform::setDialogPresenter(&presenter); }
  void TearDown() override { platform::setDialogPresenter(previous_); }
  QtDialogPresenter presenter;
  EveryControl handler;

 private:
  platform::DialogPresenter* previous_ = nullptr;
};

// Null when the widget is not a QDialog, the index is past the end, or the widget is of another
// type; the tests assert on the result before using it.
template <typename W>
W* widget(QWidget& dialog, size_t index) {
  auto* shown = qobject_cast<QDialog*>(&dialog);
  if (!shown) return nullptr;
  const std::vector<QWidget*> widgets = dialogItemWidgets(*shown);
  return index < widgets.size() ? qobject_cast<W*>(widgets[index]) : nullptr;
}

TEST_F(QtDialog, EachControlSitsWhereTheTemplatePutsItInTheDialogFontsUnits) {
  // The base units of the template's face and size; every pixel rectangle below is computed from
  // them.
  const platform::DialogBaseUnits base = platform::dialogBaseUnits("MS Sans Serif", 8);
  ASSERT_GT(base.x, 0);
  std::vector<QRect> placed;
  QSize size;
  QString title;
  PopupDriver driver([&](QWidget& shown) {
    size = shown.size();
    title = shown.windowTitle();
    for (QWidget* w : dialogItemWidgets(*qobject_cast<QDialog*>(&shown))) placed.push_back(w->geometry());
    // Rejecting the dialog must end it as IDCANCEL.
    qobject_cast<QDialog*>(&shown)->reject();
  });
  EXPECT_EQ(platform::runModalDialog(TEMPLATE, 0, handler), IDCANCEL);
  ASSERT_EQ(placed.size(), ITEMS.size());
  // The dialog's own rectangle gives the size the QDialog must have.
  const RECT whole = platform::dialogUnitsToPixels(TEMPLATE.units, base);
  EXPECT_EQ(size, QSize(whole.right - whole.left, whole.bottom - whole.top));
  EXPECT_EQ(title, "Every Control");
  for (size_t i = 0; i < ITEMS.size(); ++i) {
    const RECT r = platform::dialogUnitsToPixels(ITEMS[i].units, base);
    const QRect expected(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // A QComboBox keeps its own closed height, while the template's 50 units include the dropped
    // list, so only the corner and width are compared.
    if (ITEMS[i].kind == K::ComboBox) {
      EXPECT_EQ(placed[i].topLeft(), expected.topLeft()) << i;
      EXPECT_EQ(placed[i].width(), expected.width()) << "its height is the closed box's" << i;
    } else {
      EXPECT_EQ(placed[i], expected) << i;
    }
  }
}

TEST_F(QtDialog, TheWidgetsShowTheStateAndCarryTheUsersInputToTheHandler) {
  bool checked = false;
  PopupDriver driver([&](QWidget& shown) {
    if (auto* box = qobject_cast<QMessageBox*>(&shown)) {
      EXPECT_EQ(box->text(), "Careful");
      EXPECT_EQ(box->icon(), QMessageBox::Warning);
      box->button(QMessageBox::Ok)->click();
      return;
    }
    // The indices follow ITEMS: 2 name, 3 count, 4 spin, 5 tick, 6 list, 7 combo.
    auto* name = widget<QLineEdit>(shown, 2);
    auto* count = widget<QLineEdit>(shown, 3);
    // The up-down is a plain widget holding two arrow QToolButtons, told apart below by arrowType.
    auto* spin = widget<QWidget>(shown, 4);
    auto* tick = widget<QCheckBox>(shown, 5);
    auto* list = widget<QListWidget>(shown, 6);
    auto* combo = widget<QComboBox>(shown, 7);
    ASSERT_TRUE(name && count && spin && tick && list && combo);
    EXPECT_EQ(name->text(), "first");
    EXPECT_EQ(count->text(), "3") << "the up-down's buddy";
    EXPECT_EQ(combo->currentText(), "three");
    EXPECT_EQ(list->count(), 3);
    name->selectAll();
    QTest::keyClicks(name, "second");
    // Clicks only the up arrow, so 3 goes to 4, inside the range 0..9.
    for (QToolButton* arrow : spin->findChildren<QToolButton*>())
      if (arrow->arrowType() == Qt::UpArrow) QTest::mouseClick(arrow, Qt::LeftButton);
    EXPECT_EQ(count->text(), "4") << "one step up";
    list->setCurrentRow(1);
    // Emits activated(0) directly, as a user's choice of "one" does, so the handler hears
    // CBN_SELCHANGE.
    combo->activated(0);
    // Clicks 6 pixels from the left at mid-height, where the check box's indicator is.
    QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(6, tick->height() / 2));  // on the box itself
    checked = tick->isChecked();
    EXPECT_FALSE(name->isEnabled()) << "the handler disabled it on the tick";
    // Warn first: its message box reaches the driver's first branch. Then OK, at index 10, ends
    // the dialog through the handler's EndDialog.
    widget<QPushButton>(shown, 9)->click();
    widget<QPushButton>(shown, 10)->click();
  });
  EXPECT_EQ(platform::runModalDialog(TEMPLATE, 0, handler), IDOK);
  EXPECT_FALSE(driver.timedOut());
  EXPECT_TRUE(checked);
  EXPECT_EQ(handler.name, "second");
  EXPECT_EQ(handler.count, 4);
  EXPECT_EQ(handler.listLine, 1);
  EXPECT_EQ(handler.comboLine, 0);
  const std::vector<std::pair<int, int>> expected{
      {ID_NAME, EN_CHANGE}, {ID_COUNT, EN_CHANGE}, {ID_LIST, LBN_SELCHANGE}, {ID_COMBO, CBN_SELCHANGE},
      {ID_TICK, BN_CLICKED}, {ID_WARN, BN_CLICKED}, {IDOK, BN_CLICKED}};
  std::vector<std::pair<int, int>> seen = handler.notifications;
  // Typing sends one EN_CHANGE a keystroke.
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen, expected);
}

TEST_F(QtDialog, EscIsTheCancelCommandWhichTheHandlerMayRefuse) {
  // The first Esc must be refused: the handler hears IDCANCEL but does not end the dialog.
  handler.cancelEnds = false;
  int shownCount = 0;
  PopupDriver driver([&](QWidget& shown) {
    ++shownCount;
    QTest::keyClick(&shown, Qt::Key_Escape);
    EXPECT_TRUE(shown.isVisible()) << "refused: still open";
    handler.cancelEnds = true;
    QTest::keyClick(&shown, Qt::Key_Escape);
  });
  EXPECT_EQ(platform::runModalDialog(TEMPLATE, 0, handler), IDCANCEL);
  EXPECT_FALSE(driver.timedOut());
  EXPECT_EQ(shownCount, 1);
  // Both Esc presses reached the handler as IDCANCEL with notification code 0, and only the second
  // one ended the dialog.
  EXPECT_EQ(std::count(handler.notifications.begin(), handler.notifications.end(), std::pair{IDCANCEL, 0}), 2);
}

}  // namespace
}  // namespace quorlin::qt::testing
