/*
 * Renders a runtime dialog or popup menu to a PNG file for callers through plain C entry points,
 * creating an offscreen QApplication when the process has none. For a dialog, a PicturePresenter
 * is installed for the length of the caller's show(context); it grabs the first dialog shown,
 * saves it, and dismisses every dialog so that show can return. For a menu, a PopupMenu is built
 * from parallel arrays and its QMenu is grabbed without being shown. Both return 0 on success and
 * 1 on failure, writing the reason to stderr.
 */
#include "quorlin/qt/dialog_picture.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "quorlin/qt/dialog_presenter.h"
#include "quorlin/qt/popup_menu.h"

namespace quorlin::qt {
namespace {

// Saves the first dialog and closes it; tells message boxes on stderr.
class PicturePresenter final : public platform::DialogPresenter {
 public:
  explicit PicturePresenter(const char* path) : path_(path) {
    // Runs once a dialog is on screen; later dialogs, nested ones included, are dismissed without
    // being pictured.
    qt_.onShown = [this](QDialog& shown, HWND) {
      if (!pictured_) {
        pictured_ = true;
        const QImage picture = shown.grab().toImage();
        // saved_ stays false if the grab yields a null image or the PNG cannot be written.
        saved_ = !picture.isNull() && picture.save(QString::fromLocal8Bit(path_.c_str()), "PNG");
      }
      shown.reject();
    };
  }
  void runModal(HWND dialog) override { qt_.runModal(dialog); }
  int messageBox(HWND, const std::string& text, const std::string&, UINT) override {
    std::fprintf(stderr, "quorlin: %s\n", text.c_str());
    // Each message box answers OK at once, so nothing waits for a user.
    return IDOK;
  }
  bool pictured() const { return pictured_; }
  bool saved() const { return saved_; }

 private:
  std::string path_;
  QtDialogPresenter qt_;
  bool pictured_ = false;
  bool saved_ = false;
};

// Puts the thread's previous presenter back.
class PresenterScope {
 public:
  explicit PresenterScope(platform::DialogPresenter& presenter) : previous_(platform::setDialogPresenter(&presenter)) {}
  ~PresenterScope() { platform::setDialogPresenter(previous_); }
  PresenterScope(const PresenterScope&) = delete;
  PresenterScope& operator=(const PresenterScope&) = delete;

 private:
  platform::DialogPresenter* previous_;
};

// A QApplication on Qt's offscreen platform unless another is chosen, made
// only when the process has none.
std::unique_ptr<QApplication> makeApplication() {
  // Must come before the QApplication is built, since the platform plugin is chosen then; a
  // platform the caller set in the environment stays.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps a reference to these for its whole life.
  static int argc = 1;
  static char name[] = "quorlin";
  static char* argv[] = {name, nullptr};
  // With an existing instance the caller owns nothing, and hasApplication then checks that it can
  // show widgets.
  if (QCoreApplication::instance()) return nullptr;
  return std::make_unique<QApplication>(argc, argv);
}

bool hasApplication() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
  std::fprintf(stderr, "quorlin: no Qt application to draw with\n");
  return false;
}

}  // namespace
}  // namespace quorlin::qt

int QuorlinQtDialogPicture(const char* pngPath, int (*show)(void* context), void* context) {
  using namespace quorlin::qt;
  if (!pngPath || !show) return 1;
  // Destroys the QApplication on return, but only when this call made it.
  const std::unique_ptr<QApplication> application = makeApplication();
  if (!hasApplication()) return 1;
  PicturePresenter presenter(pngPath);
  int shown = 0;
  {
    const PresenterScope scope(presenter);
    shown = show(context);
  }
  // A nonzero result from show is a failure, even if a picture was saved.
  if (shown != 0) return 1;
  if (!presenter.pictured()) {
    std::fprintf(stderr, "quorlin: no dialog was shown\n");
    return 1;
  }
  if (!presenter.saved()) {
    std::fprintf(stderr, "quorlin: cannot write %s\n", pngPath);
    return 1;
  }
  return 0;
}

int QuorlinQtMenuPicture(const char* pngPath, const char* const* texts, const UINT* ids, const int32_t* flags,
                         int32_t count) {
  using namespace quorlin;
  // With count 0 the arrays may be null; a negative count is refused.
  if (!pngPath || count < 0 || (count > 0 && (!texts || !ids || !flags))) return 1;
  const std::unique_ptr<QApplication> application = qt::makeApplication();
  if (!qt::hasApplication()) return 1;
  platform::PopupMenu menu;
  for (int32_t i = 0; i < count; ++i) {
    platform::MenuItem item;
    item.separator = (flags[i] & QUORLIN_MENU_PICTURE_SEPARATOR) != 0;
    item.enabled = (flags[i] & QUORLIN_MENU_PICTURE_GRAYED) == 0;
    item.id = ids[i];
    // Separators carry no text, and a null text leaves the item's text unset.
    if (!item.separator && texts[i]) item.text = texts[i];
    menu.items.push_back(std::move(item));
  }
  const std::unique_ptr<QMenu> shown = qt::makePopupMenu(menu);
  // Gives the unshown menu its hinted size, which the grab then uses.
  shown->adjustSize();
  const QImage picture = shown->grab().toImage();
  if (picture.isNull() || !picture.save(QString::fromLocal8Bit(pngPath), "PNG")) {
    std::fprintf(stderr, "quorlin: cannot write %s\n", pngPath);
    return 1;
  }
  return 0;
}
