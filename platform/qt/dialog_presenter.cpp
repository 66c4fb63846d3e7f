/*
 * Shows the runtime's dialog templates as Qt dialogs and its message boxes as QMessageBox.
 * TemplateDialog builds one widget per template item, in item order, so widgets_[i] always belongs
 * to state.items[i]. Each user action passes through act(): it calls into the runtime, closes the
 * dialog once the handler has ended it, and otherwise rereads the dialog state and updates the
 * widgets with their signals blocked. Without a QApplication, dialogs are cancelled and message
 * boxes answer OK. A thread-local presenter is installed by the first DialogPresenterUse on a
 * thread and removed by the last one.
 */
#include "quorlin/qt/dialog_presenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "quorlin/platform/gdi.h"

namespace quorlin::qt {
namespace {

using platform::DialogItemKind;
using platform::DialogItemState;
using platform::DialogState;

// The dynamic property that stores each widget's index into the template's items.
constexpr const char* ITEM_INDEX = "quorlinItemIndex";
// Example: (8 * 96 + 36) / 72 = 804 / 72, which truncates to 11 pixels for an 8-point font.
constexpr int DIALOG_DPI = 96;
constexpr int POINTS_PER_INCH = 72;

constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// RECT's right and bottom are exclusive, so the differences are the width and height.
QRect qtRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

QString qtText(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

// A static text shows "&x" as an underlined x and "&&" as "&"; a QLabel
// without a buddy shows them as they are, so they go.
QString plainText(const std::string& text) {
  QString shown;
  const QString whole = qtText(text);
  for (qsizetype i = 0; i < whole.size(); ++i) {
    // "&Open" becomes "Open" and "a&&b" becomes "a&b"; a lone "&" at the end stays.
    if (whole[i] == u'&' && i + 1 < whole.size()) ++i;
    shown += whole[i];
  }
  return shown;
}

// The bitmap's pixels, top-down 32-bit.
QImage imageOf(HANDLE bitmap) {
  BITMAP header{};
  // A null handle, a failed query, or an empty bitmap gives a null image, and the label then stays
  // blank.
  if (!bitmap || GetObjectA(bitmap, sizeof header, &header) != sizeof header || header.bmWidth <= 0 ||
      header.bmHeight <= 0)
    return QImage();
  QImage image(header.bmWidth, header.bmHeight, QImage::Format_RGB32);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = header.bmWidth;
  // A negative height asks for top-down rows, the order of QImage's rows.
  info.bmiHeader.biHeight = -header.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const HDC dc = CreateCompatibleDC(0);
  // Writes straight into the image's buffer, bounded by its byte size.
  const int rows = QuorlinGetDIBits(dc, bitmap, 0, static_cast<UINT>(header.bmHeight), image.bits(),
                                    static_cast<SIZE_T>(image.sizeInBytes()), &info, DIB_RGB_COLORS);
  if (dc) DeleteDC(dc);
  // Anything short of every row counts as failure.
  return rows == header.bmHeight ? image : QImage();
}

// An up-down control: two arrow buttons, one over the other.
class UpDown final : public QWidget {
 public:
  explicit UpDown(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QToolButton*& button : buttons) {
      button = new QToolButton(this);
      button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      // Holding an arrow repeats its click, so the position keeps stepping.
      button->setAutoRepeat(true);
      button->setFocusPolicy(Qt::NoFocus);
      column->addWidget(button);
    }
    buttons[0]->setArrowType(Qt::UpArrow);
    buttons[1]->setArrowType(Qt::DownArrow);
  }
  QToolButton* buttons[2] = {nullptr, nullptr};
};

class TemplateDialog final : public QDialog {
 public:
  TemplateDialog(HWND dialog, const QString& family, QWidget* parent) : QDialog(parent), dialog_(dialog) {
    const DialogState state = platform::dialogState(dialog);
    setWindowTitle(qtText(state.title));
    // The font the runtime measured the dialog units with, at its pixel size.
    QFont font(family);
    font.setPixelSize((state.pointSize * DIALOG_DPI + POINTS_PER_INCH / 2) / POINTS_PER_INCH);
    setFont(font);
    // The dialog takes the template's pixel size and cannot be resized.
    setFixedSize(qtRect(state.pixels).size());
    for (size_t i = 0; i < state.items.size(); ++i) widgets_.push_back(makeWidget(state.items[i], static_cast<int>(i)));
    for (size_t i = 0; i < state.items.size(); ++i)
      if (state.items[i].kind == DialogItemKind::GroupBox) widgets_[i]->lower();
    // Widgets start with empty texts and lists; this first refresh fills them from the runtime.
    refresh();
  }

  const std::vector<QWidget*>& widgets() const { return widgets_; }

  // Esc and the close button: the Cancel command, which the handler may refuse.
  void reject() override { act([this] { platform::pressEscape(dialog_); }); }

 private:
  QWidget* makeWidget(const DialogItemState& item, int index) {
    QWidget* widget = nullptr;
    switch (item.kind) {
      case DialogItemKind::PushButton:
      case DialogItemKind::DefaultPushButton: widget = makeButton(item); break;
      case DialogItemKind::GroupBox: widget = new QGroupBox(plainText(item.text), this); break;
      case DialogItemKind::Label: widget = new QLabel(this); break;
      case DialogItemKind::SunkenText: {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        widget = label;
        break;
      }
      case DialogItemKind::Picture: widget = makePicture(item); break;
      case DialogItemKind::Edit: widget = makeEdit(item); break;
      case DialogItemKind::UpDown: widget = makeUpDown(item); break;
      case DialogItemKind::CheckBox: widget = makeCheckBox(item); break;
      case DialogItemKind::ListBox: widget = makeList(item); break;
      case DialogItemKind::ComboBox: widget = makeCombo(item); break;
    }
    widget->setProperty(ITEM_INDEX, index);
    QRect place = qtRect(item.pixels);
    // A drop-down list's height in the template includes its open list.
    if (item.kind == DialogItemKind::ComboBox) place.setHeight(std::min(place.height(), widget->sizeHint().height()));
    widget->setGeometry(place);
    return widget;
  }

  QWidget* makeButton(const DialogItemState& item) {
    auto* button = new QPushButton(qtText(item.text), this);
    button->setDefault(item.kind == DialogItemKind::DefaultPushButton);
    button->setAutoDefault(item.kind == DialogItemKind::DefaultPushButton);
    const int id = item.id;
    connect(button, &QPushButton::clicked, this, [this, id] { act([this, id] { platform::clickItem(dialog_, id); }); });
    return button;
  }

  QWidget* makePicture(const DialogItemState& item) {
    auto* label = new QLabel(this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QImage image = imageOf(item.image);
    if (!image.isNull()) label->setPixmap(QPixmap::fromImage(image));
    return label;
  }

  QWidget* makeEdit(const DialogItemState& item) {
    auto* edit = new QLineEdit(this);
    const int id = item.id;
    // textEdited fires only for the user's edits, never for refresh's setText, so the runtime's
    // own text is not echoed back.
    connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
      const std::string typed = text.toLocal8Bit().toStdString();
      act([this, id, typed] { platform::typeIntoItem(dialog_, id, typed); });
    });
    return edit;
  }

  QWidget* makeUpDown(const DialogItemState& item) {
    auto* upDown = new UpDown(this);
    const int id = item.id;
    connect(upDown->buttons[0], &QToolButton::clicked, this, [this, id] { act([this, id] { step(id, 1); }); });
    connect(upDown->buttons[1], &QToolButton::clicked, this, [this, id] { act([this, id] { step(id, -1); }); });
    return upDown;
  }

  QWidget* makeCheckBox(const DialogItemState& item) {
    auto* box = new QCheckBox(qtText(item.text), this);
    // The text starts right after the box: the dialog's face is a little
    // wider than the one the templates were laid out for, and at the
    // style's own spacing a label as long as its box loses its last letter.
    box->setStyleSheet(QStringLiteral("QCheckBox { spacing: 1px; }"));
    const int id = item.id;
    connect(box, &QCheckBox::clicked, this, [this, id] { act([this, id] { platform::clickItem(dialog_, id); }); });
    return box;
  }

  QWidget* makeList(const DialogItemState& item) {
    auto* list = new QListWidget(this);
    const int id = item.id;
    connect(list, &QListWidget::currentRowChanged, this, [this, id](int row) {
      // A row change during refresh is ignored, and so is row -1, which a cleared list reports.
      if (!syncing_ && row >= 0) act([this, id, row] { platform::selectItemLine(dialog_, id, row); });
    });
    return list;
  }

  QWidget* makeCombo(const DialogItemState& item) {
    auto* combo = new QComboBox(this);
    const int id = item.id;
    // activated fires only for the user's choice, not for setCurrentIndex.
    connect(combo, &QComboBox::activated, this,
            [this, id](int row) { act([this, id, row] { platform::selectItemLine(dialog_, id, row); }); });
    return combo;
  }

  // An arrow of an up-down control moves its position a step toward its
  // maximum (up) or minimum (down), starting from its buddy's number, and
  // the buddy shows it, as when the user edits the buddy.
  void step(int id, int direction) {
    const DialogState state = platform::dialogState(dialog_);
    const auto found = std::find_if(state.items.begin(), state.items.end(),
                                    [id](const DialogItemState& i) { return i.id == id; });
    if (found == state.items.end() || !found->enabled) return;
    int position = found->position;
    BOOL translated = FALSE;
    // The buddy's text is read as a signed number; when it does not parse, the stored position is
    // used.
    const UINT typed = found->buddy >= 0 ? GetDlgItemInt(dialog_, found->buddy, &translated, TRUE) : 0;
    if (translated) position = static_cast<int>(typed);
    // A reversed range turns up into a smaller number: with minimum 10, maximum 0 and position 5,
    // up asks for 4.
    const int toward = found->maximum >= found->minimum ? 1 : -1;
    const int wanted = position + direction * toward;
    // The wanted position goes in the low word as a signed 16-bit value.
    SendDlgItemMessageA(dialog_, id, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(wanted)), 0));
    if (found->buddy < 0) return;
    char text[64];
    GetDlgItemTextA(dialog_, found->buddy, text, sizeof text);
    platform::typeIntoItem(dialog_, found->buddy, text);
  }

  // A user's action on the runtime; then the widgets show what the handler
  // left, and the dialog goes once the handler ended it.
  template <typename Action>
  void act(Action action) {
    // The action may destroy this dialog; if so, nothing here is touched afterwards.
    const QPointer<TemplateDialog> alive(this);
    action();
    if (!alive) return;
    if (platform::isDialogEnded(dialog_)) {
      // Ends exec(); runModal does not use the result code.
      QDialog::done(0);
      return;
    }
    refresh();
  }

  void refresh() {
    // Marks the update so that list signals caused by it are not treated as the user's.
    syncing_ = true;
    const DialogState state = platform::dialogState(dialog_);
    // Bounded by both sizes, so a state with more or fewer items than widgets touches only the
    // pairs that exist.
    for (size_t i = 0; i < state.items.size() && i < widgets_.size(); ++i) showItem(state.items[i], widgets_[i]);
    syncing_ = false;
  }

  static void showItem(const DialogItemState& item, QWidget* widget) {
    // Blocked, so setChecked, setText and setCurrentRow raise no signal that would call act again.
    const QSignalBlocker quiet(widget);
    if (widget->isEnabled() != item.enabled) widget->setEnabled(item.enabled);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      if (button->text() != qtText(item.text)) button->setText(qtText(item.text));
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      if (box->text() != qtText(item.text)) box->setText(qtText(item.text));
      box->setChecked(item.checked);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      group->setTitle(plainText(item.text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      if (edit->text() != qtText(item.text)) edit->setText(qtText(item.text));
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
      showLines(item, *list);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      showLines(item, *combo);
    } else if (auto* label = qobject_cast<QLabel*>(widget); label && item.kind != DialogItemKind::Picture) {
      if (label->text() != plainText(item.text)) label->setText(plainText(item.text));
    }
  }

  static void showLines(const DialogItemState& item, QListWidget& list) {
    QStringList lines;
    for (const std::string& line : item.lines) lines << qtText(line);
    QStringList shown;
    for (int i = 0; i < list.count(); ++i) shown << list.item(i)->text();
    // The lines are rebuilt only when their texts differ, while the selection is set every time,
    // and -1 clears it.
    if (shown != lines) {
      list.clear();
      list.addItems(lines);
    }
    list.setCurrentRow(item.selection);
  }

  static void showLines(const DialogItemState& item, QComboBox& combo) {
    QStringList lines;
    for (const std::string& line : item.lines) lines << qtText(line);
    QStringList shown;
    for (int i = 0; i < combo.count(); ++i) shown << combo.itemText(i);
    if (shown != lines) {
      combo.clear();
      combo.addItems(lines);
    }
    combo.setCurrentIndex(item.selection);
  }

  HWND dialog_;
  std::vector<QWidget*> widgets_;
  bool syncing_ = false;
};

struct ThreadPresenter {
  QtDialogPresenter presenter;
  int users = 0;
};

ThreadPresenter& threadPresenter() {
  // Each thread has its own presenter and its own count of users.
  thread_local ThreadPresenter kept;
  return kept;
}

}  // namespace

void QtDialogPresenter::runModal(HWND dialog) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // Without widgets the dialog is cancelled as if by Esc, and ended with IDCANCEL if its handler
    // refuses.
    platform::pressEscape(dialog);
    if (!platform::isDialogEnded(dialog)) EndDialog(dialog, IDCANCEL);
    return;
  }
  const DialogState state = platform::dialogState(dialog);
  // The active window becomes the parent, so the dialog is modal over it.
  TemplateDialog shown(dialog, familyOf(state.fontFile, state.fontName), QApplication::activeWindow());
  if (onShown) {
    // A zero timer fires once exec's loop runs, after the dialog is shown; tied to shown, it is
    // dropped if the dialog goes first.
    QTimer::singleShot(0, &shown, [this, &shown, dialog] { onShown(shown, dialog); });
  }
  shown.exec();
  // Closed some other way than by its handler (its parent went): Cancel.
  if (!platform::isDialogEnded(dialog)) platform::pressEscape(dialog);
  if (!platform::isDialogEnded(dialog)) EndDialog(dialog, IDCANCEL);
}

QString QtDialogPresenter::familyOf(const std::string& fontFile, const std::string& fontName) {
  // Keyed by file alone, so a later call with the same file but another name gets the family
  // cached first.
  const auto known = families_.find(fontFile);
  if (known != families_.end()) return known->second;
  QString family = qtText(fontName);
  if (!fontFile.empty()) {
    const int added = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(fontFile.c_str()));
    const QStringList families = added >= 0 ? QFontDatabase::applicationFontFamilies(added) : QStringList();
    // If the file cannot be loaded or names no family, the template's font name is used.
    if (!families.isEmpty()) family = families.front();
  }
  families_.emplace(fontFile, family);
  return family;
}

int QtDialogPresenter::messageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return IDOK;
  // A modal dialog in progress, such as a template dialog, is preferred over the active window as
  // the parent.
  QMessageBox box(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow());
  box.setWindowTitle(qtText(caption));
  box.setText(qtText(text));
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  // Ok and any other button answer IDOK.
  switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
  }
}

std::vector<QWidget*> dialogItemWidgets(QDialog& shown) {
  auto* dialog = dynamic_cast<TemplateDialog*>(&shown);
  // Other dialogs have no item widgets and give an empty list.
  return dialog ? dialog->widgets() : std::vector<QWidget*>{};
}

DialogPresenterUse::DialogPresenterUse() {
  ThreadPresenter& kept = threadPresenter();
  // Only the first user installs the presenter; nested uses only count, and the presenter that was
  // installed before is not kept.
  if (kept.users++ == 0) platform::setDialogPresenter(&kept.presenter);
}

DialogPresenterUse::~DialogPresenterUse() {
  ThreadPresenter& kept = threadPresenter();
  if (--kept.users > 0) return;
  // Someone else's presenter installed since stays.
  platform::DialogPresenter* current = platform::setDialogPresenter(nullptr);
  // Only this thread's presenter is removed; if another was installed since, it is put back.
  if (current != &kept.presenter) platform::setDialogPresenter(current);
}

}  // namespace quorlin::qt
