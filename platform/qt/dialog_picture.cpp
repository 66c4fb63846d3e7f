#include "quorlin/qt/dialog_picture.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "quorlin/qt/dialog_presenter.h"

namespace quorlin::qt {
namespace {

// Saves the first dialog and closes it; tells message boxes on stderr.
class PicturePresenter final : public platform::DialogPresenter {
 public:
  explicit PicturePresenter(const char* path) : path_(path) {
    qt_.onShown = [this](QDialog& shown, HWND) {
      if (!pictured_) {
        pictured_ = true;
        const QImage picture = shown.grab().toImage();
        saved_ = !picture.isNull() && picture.save(QString::fromLocal8Bit(path_.c_str()), "PNG");
      }
      shown.reject();
    };
  }
  void runModal(HWND dialog) override { qt_.runModal(dialog); }
  int messageBox(HWND, const std::string& text, const std::string&, UINT) override {
    std::fprintf(stderr, "quorlin: %s\n", text.c_str());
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

}  // namespace
}  // namespace quorlin::qt

int QuorlinQtDialogPicture(const char* pngPath, int (*show)(void* context), void* context) {
  using namespace quorlin::qt;
  if (!pngPath || !show) return 1;
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "quorlin";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> application;
  if (!QCoreApplication::instance()) application = std::make_unique<QApplication>(argc, argv);
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "quorlin: no Qt application for the dialog\n");
    return 1;
  }
  PicturePresenter presenter(pngPath);
  int shown = 0;
  {
    const PresenterScope scope(presenter);
    shown = show(context);
  }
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
