/*
 * Builds the main form, hosts the viewer control and turns user input into property writes on it.
 * Viewing a file, zooming or printing shows a busy status and the wait cursor and then sets the
 * control's Action. The control reports back through OnProgress, which drives the progress bar,
 * and OnViewComplete, which resets the action, the bar and the cursor and shows the text for the
 * returned status. Mouse presses on the control arm the zoom-window or pan action chosen in
 * ComboBox1. An application-wide event filter lets Esc send the break action from any component.
 */
#include "main_form.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "about_form.h"
#include "file_panes.h"
#include "form_style.h"
#include "quorlin/platform/oleauto.h"
#include "quorlin/platform/user.h"

namespace quorlin::demo {
namespace {

using QUORLINLib::TQuorlin;

constexpr int CLIENT_WIDTH = 542;
constexpr int CLIENT_HEIGHT = 409;
constexpr const char* CONTROL_PROG_ID = "QUORLIN.QuorlinCtrl.1";

// The mouse modes of ComboBox1, in its order.
const QString MODE_NONE = QStringLiteral("None");
const QString MODE_ZOOM_WINDOW = QStringLiteral("Zoom Window");
const QString MODE_PAN = QStringLiteral("Pan");

constexpr int16_t VIEW_FLAG_ERASE_BAND_ON_RELEASE = 32;
constexpr int STATUS_FILTERS_NOT_FOUND = -1;
constexpr int STATUS_OK = 0;
// The high bit marks an OLE_COLOR as a system-colour index rather than an RGB value, so the
// control follows the system's window colours.
constexpr OLE_COLOR SYSTEM_WINDOW_TEXT = 0x80000000u | COLOR_WINDOWTEXT;
constexpr OLE_COLOR SYSTEM_WINDOW = 0x80000000u | COLOR_WINDOW;

// Converts pixels at 96 per inch to HIMETRIC (hundredths of a millimetre, 2540 per inch), rounding
// to nearest by adding 48; a 321-pixel width gives (815340 + 48) / 96 = 8493.
int32_t himetricOf(int pixels) { return static_cast<int32_t>((pixels * 2540 + 48) / 96); }

QPushButton* makeButton(const char* text, QWidget* parent, int left, int top) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  place(button, left, top, 82, 25);
  return button;
}

QLabel* makeLabel(const char* text, QWidget* parent, int left, int top, int width) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  place(label, left, top, width, 13);
  return label;
}

// The control's design-time properties as the form stores them, in the
// control's property-bag form: its extent is the component's size.
com::ComPtr<com::MemoryPropertyBag> designTimeProperties(QSize size) {
  // FormCreate runs after this bag is loaded, so its FilterPath and ViewFlag writes replace the
  // values stored here.
  auto bag = com::MemoryPropertyBag::create();
  const auto write = [&bag](const char* name, const com::Variant& value) { bag->Write(name, &value); };
  write("_Version", com::Variant(int32_t{0x00010000}));
  write("_ExtentX", com::Variant(himetricOf(size.width())));
  write("_ExtentY", com::Variant(himetricOf(size.height())));
  write("ForeColor", com::Variant(uint32_t{SYSTEM_WINDOW_TEXT}));
  write("BackColor", com::Variant(uint32_t{SYSTEM_WINDOW}));
  write("BorderStyle", com::Variant(int16_t{0}));
  write("FilterPath", com::Variant("c:\\test"));
  write("FileName", com::Variant(""));
  write("Action", com::Variant(int16_t{0}));
  write("RasterScale", com::Variant(int16_t{0}));
  write("ViewFlag", com::Variant(int16_t{0}));
  write("InternetEnable", com::Variant(true));
  write("NoWarningBoxes", com::Variant(false));
  write("Monochrome", com::Variant(false));
  write("KeepVectorColors", com::Variant(false));
  write("FillPolygons", com::Variant(true));
  write("ZoomLeft", com::Variant(0.0));
  write("ZoomTop", com::Variant(0.0));
  return bag;
}

}  // namespace

void setScreenCursor(Qt::CursorShape shape) {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (shape != Qt::ArrowCursor) QApplication::setOverrideCursor(QCursor(shape));
}

TForm1::TForm1(const QString& startFolder, QWidget* parent) : QWidget(parent) {
  setWindowTitle(FORM_CAPTION);
  setFont(dialogFont());
  setFixedSize(CLIENT_WIDTH, CLIENT_HEIGHT);
  statusTexts_.set(STATUS_FILTERS_NOT_FOUND, QStringLiteral("Filters Not Found!"));
  statusTexts_.set(STATUS_OK, QStringLiteral("OK"));
  // The build steps come before FormCreate, which uses the control and ComboBox1, and tab order
  // and naming need every component to exist first.
  makeFilePanes(startFolder);
  makeCommands();
  makeInfo();
  makeImage();
  setTabOrder();
  nameComponents();
  // A filter on the application, not on the form, also sees keys sent to any child; the destructor
  // removes it.
  qApp->installEventFilter(this);  // key preview
  FormCreate();
}

TForm1::~TForm1() {
  qApp->removeEventFilter(this);
  // Clears any wait or cross cursor still on the stack.
  setScreenCursor(Qt::ArrowCursor);
}

void TForm1::makeFilePanes(const QString& startFolder) {
  GroupBox1 = new QGroupBox(QStringLiteral("Files"), this);
  place(GroupBox1, 7, 0, 163, 289);
  FileListBox1 = new FileListBox(GroupBox1);
  place(FileListBox1, 13, 16, 137, 137);
  DirectoryListBox1 = new DirectoryListBox(GroupBox1);
  place(DirectoryListBox1, 13, 160, 137, 89);
  DriveComboBox1 = new DriveComboBox(GroupBox1);
  place(DriveComboBox1, 13, 261, 137, 19);
  // The handlers are set before the first setDirectory, so its change notice fills the file list
  // and selects the drive; both panes already exist at that point.
  FileListBox1->onDoubleClick = [this] { FileListBox1DblClick(); };
  DirectoryListBox1->onChange = [this] { DirectoryListBox1Change(); };
  DriveComboBox1->onChange = [this] { DriveComboBox1Change(); };
  // With no start folder the panes open on the process's current folder.
  DirectoryListBox1->setDirectory(startFolder.isEmpty() ? QDir::currentPath() : startFolder);
}

void TForm1::makeCommands() {
  GroupBox2 = new QGroupBox(QStringLiteral("Commands"), this);
  place(GroupBox2, 7, 290, 530, 113);
  Label3 = makeLabel("Mouse :", GroupBox2, 283, 24, 38);
  Button4 = makeButton("Zoom All", GroupBox2, 13, 19);
  Button5 = makeButton("Zoom 1:1", GroupBox2, 13, 47);
  Button6 = makeButton("Zoom Up", GroupBox2, 13, 74);
  Button7 = makeButton("Zoom Down", GroupBox2, 105, 75);
  Button9 = makeButton("Zoom Width", GroupBox2, 105, 47);
  Button10 = makeButton("Print", GroupBox2, 106, 18);
  ComboBox1 = new QComboBox(GroupBox2);
  place(ComboBox1, 328, 20, 91, 21);
  Button1 = makeButton("View", GroupBox2, 433, 19);
  Button2 = makeButton("About", GroupBox2, 433, 47);
  Button3 = makeButton("Exit", GroupBox2, 433, 74);
  const std::pair<QPushButton*, void (TForm1::*)()> handlers[] = {
      {Button1, &TForm1::Button1Click}, {Button2, &TForm1::Button2Click}, {Button3, &TForm1::Button3Click},
      {Button4, &TForm1::Button4Click}, {Button5, &TForm1::Button5Click}, {Button6, &TForm1::Button6Click},
      {Button7, &TForm1::Button7Click}, {Button9, &TForm1::Button9Click}, {Button10, &TForm1::Button10Click}};
  for (const auto& [button, handler] : handlers)
    connect(button, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
}

void TForm1::makeInfo() {
  GroupBox3 = new QGroupBox(QStringLiteral("Info"), this);
  place(GroupBox3, 176, 220, 361, 69);
  Label1 = makeLabel("Progress :", GroupBox3, 10, 20, 49);
  Label2 = makeLabel("Status :", GroupBox3, 10, 42, 42);
  ProgressBar1 = new QProgressBar(GroupBox3);
  place(ProgressBar1, 64, 19, 273, 14);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  Edit1 = new QLineEdit(QStringLiteral("OK"), GroupBox3);
  place(Edit1, 64, 41, 274, 16);
  Edit1->setReadOnly(true);
  // The read-only status line takes the system's inactive-border colour as its background;
  // GetRValue and its siblings split the COLORREF into channels.
  const COLORREF inactiveBorder = GetSysColor(COLOR_INACTIVEBORDER);
  QPalette colours = Edit1->palette();
  colours.setColor(QPalette::Base, QColor(GetRValue(inactiveBorder), GetGValue(inactiveBorder), GetBValue(inactiveBorder)));
  Edit1->setPalette(colours);
}

void TForm1::makeImage() {
  GroupBox4 = new QGroupBox(QStringLiteral("Image"), this);
  place(GroupBox4, 176, 0, 361, 217);
  Quorlin1 = new TQuorlin(CONTROL_PROG_ID, GroupBox4);
  place(Quorlin1, 16, 24, 321, 177);
  // Without a control, no properties are loaded and no events are wired; main then reports
  // errorString and exits before showing the form.
  if (!Quorlin1->hasControl()) return;
  // The size is read after place, so the stored extent is the 321 x 177 frame, 8493 x 4683
  // HIMETRIC.
  Quorlin1->loadPersisted(designTimeProperties(Quorlin1->size()).get());
  Quorlin1->OnClickIn = [this](int16_t button, int32_t x, int32_t y) { Quorlin1ClickIn(button, x, y); };
  Quorlin1->OnClickOut = [this](int16_t button, int32_t x, int32_t y) { Quorlin1ClickOut(button, x, y); };
  Quorlin1->OnProgress = [this](int16_t percent) { Quorlin1Progress(percent); };
  Quorlin1->OnViewComplete = [this](int16_t status) { Quorlin1ViewComplete(status); };
}

// Each component is found in the widget tree by its name.
void TForm1::nameComponents() {
  setObjectName(QStringLiteral("Form1"));
  const std::pair<QWidget*, const char*> components[] = {
      {GroupBox1, "GroupBox1"}, {FileListBox1, "FileListBox1"}, {DirectoryListBox1, "DirectoryListBox1"},
      {DriveComboBox1, "DriveComboBox1"}, {GroupBox2, "GroupBox2"}, {Label3, "Label3"}, {Button4, "Button4"},
      {Button5, "Button5"}, {Button6, "Button6"}, {Button7, "Button7"}, {Button9, "Button9"},
      {Button10, "Button10"}, {ComboBox1, "ComboBox1"}, {Button1, "Button1"}, {Button2, "Button2"},
      {Button3, "Button3"}, {GroupBox3, "GroupBox3"}, {Label1, "Label1"}, {Label2, "Label2"},
      {ProgressBar1, "ProgressBar1"}, {Edit1, "Edit1"}, {GroupBox4, "GroupBox4"}, {Quorlin1, "Quorlin1"}};
  for (const auto& [component, name] : components) component->setObjectName(QString::fromLatin1(name));
}

// Within each group box the order of the components' table.
void TForm1::setTabOrder() {
  const QWidget* order[] = {FileListBox1, DirectoryListBox1, DriveComboBox1, Button4, Button5, Button6,
                            Button7,      Button9,           Button10,       ComboBox1, Button1, Button2,
                            Button3,      Edit1,             Quorlin1};
  // Chains each pair of neighbours, so focus moves through the array in order; the const_cast only
  // removes the const the array holds.
  for (size_t i = 1; i < std::size(order); ++i)
    QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
}

// Key preview: a key pressed in any component of the form reaches
// FormKeyPress once, before the component, which still gets it.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  QWidget* focus = QApplication::focusWidget();
  // Qt delivers a key to the focus widget and then to each parent that ignores it, and each
  // delivery passes this filter. Acting only for the first receiver calls FormKeyPress once per
  // press.
  const QObject* firstReceiver = focus && focus->window() == this ? static_cast<QObject*>(focus) : this;
  if (watched == firstReceiver) FormKeyPress(static_cast<QKeyEvent*>(event)->key());
  return false;
}

void TForm1::FormCreate() {
  centreOnScreen(this);
  Quorlin1->SetFilterPath(QStringLiteral(" "));
  Quorlin1->SetViewFlag(VIEW_FLAG_ERASE_BAND_ON_RELEASE);
  statusTexts_.set(STATUS_FILTERS_NOT_FOUND, QStringLiteral("Filters Not Found!"));
  statusTexts_.set(STATUS_OK, QStringLiteral("OK"));
  ComboBox1->clear();
  ComboBox1->addItems({MODE_NONE, MODE_ZOOM_WINDOW, MODE_PAN});
  // Index 0 is None, so mouse presses start no action until another mode is chosen.
  ComboBox1->setCurrentIndex(0);
}

void TForm1::FormKeyPress(int key) {
  if (key == Qt::Key_Escape) Quorlin1->SetAction(QUORLINLib::rBreak);
}

void TForm1::DirectoryListBox1Change() {
  FileListBox1->setDirectory(DirectoryListBox1->directory());
  // showDriveOf blocks the drive list's signal, so this does not call back into
  // DriveComboBox1Change.
  DriveComboBox1->showDriveOf(DirectoryListBox1->directory());
}

// Sets the folder list to the mount point itself; its onChange then relists the files.
void TForm1::DriveComboBox1Change() { DirectoryListBox1->setDrive(DriveComboBox1->drive()); }

void TForm1::busy(const QString& text) {
  setScreenCursor(Qt::WaitCursor);
  Edit1->setText(text);
  // repaint paints at once instead of queueing an update, so the text shows before the control
  // action starts.
  Edit1->repaint();
}

void TForm1::viewSelectedFile() {
  const QString path = FileListBox1->fileName();
  // With no selection the control is left untouched and the status line only asks for a file.
  if (path.isEmpty()) {
    Edit1->setText(QStringLiteral("Select a file first!"));
    return;
  }
  busy(QStringLiteral("Loading drawing, [ESC] aborts!,"));
  Quorlin1->SetFileName(path);
  Quorlin1->SetAction(QUORLINLib::rView);
}

void TForm1::FileListBox1DblClick() { viewSelectedFile(); }
void TForm1::Button1Click() { viewSelectedFile(); }

void TForm1::Button2Click() {
  // exec runs the About form modally; until setAboutForm is called, the button does nothing.
  if (about_) about_->exec();
}

// Ends the event loop, so main's exec returns and both forms are destroyed as its scope ends.
void TForm1::Button3Click() { QCoreApplication::quit(); }

void TForm1::Button4Click() {
  busy(QStringLiteral("Performing Zoom All, [ESC] aborts!"));
  Quorlin1->SetAction(QUORLINLib::rZoomAll);
}

void TForm1::Button5Click() {
  busy(QStringLiteral("Performing Zoom Extent, [ESC] aborts!"));
  Quorlin1->SetAction(QUORLINLib::rZoom11);
}

void TForm1::Button6Click() {
  busy(QStringLiteral("Performing Zoom Plus, [ESC] aborts!"));
  Quorlin1->SetAction(QUORLINLib::rZoomUp);
}

void TForm1::Button7Click() {
  busy(QStringLiteral("Performing Zoom Minus, [ESC] aborts!"));
  Quorlin1->SetAction(QUORLINLib::rZoomDown);
}

void TForm1::Button9Click() {
  busy(QStringLiteral("Performing Redraw, [ESC] aborts!"));
  Quorlin1->SetAction(QUORLINLib::rZoomWidth);
}

void TForm1::Button10Click() {
  busy(QStringLiteral("Printing, [ESC] aborts!"));
  Quorlin1->SetAction(QUORLINLib::rPrint);
}

void TForm1::Quorlin1Progress(int16_t percent) { ProgressBar1->setValue(percent); }

// An action still under way keeps its mode; otherwise the press arms the
// chosen mode for the drag it starts.
void TForm1::Quorlin1ClickIn(int16_t, int32_t, int32_t) {
  if (Quorlin1->Action() != QUORLINLib::rNone) return;
  const QString mode = ComboBox1->currentText();
  // Zoom Window and Pan show the cross cursor for the drag; None keeps the current cursor and sets
  // rNone.
  if (mode != MODE_NONE) setScreenCursor(Qt::CrossCursor);
  if (mode == MODE_ZOOM_WINDOW)
    Quorlin1->SetAction(QUORLINLib::rZoomWindow);
  else if (mode == MODE_PAN)
    Quorlin1->SetAction(QUORLINLib::rPan);
  else
    Quorlin1->SetAction(QUORLINLib::rNone);
}

void TForm1::Quorlin1ClickOut(int16_t, int32_t, int32_t) {
  // The wait cursor goes up first and is taken back only for None, the mode for which ClickIn
  // armed no action.
  setScreenCursor(Qt::WaitCursor);
  const QString mode = ComboBox1->currentText();
  if (mode == MODE_ZOOM_WINDOW)
    Edit1->setText(QStringLiteral("Performing Zoom Window, [ESC] aborts!"));
  else if (mode == MODE_PAN)
    Edit1->setText(QStringLiteral("Performing Pan, [ESC] aborts!"));
  else
    setScreenCursor(Qt::ArrowCursor);
  Edit1->repaint();
}

void TForm1::Quorlin1ViewComplete(int16_t status) {
  // Resetting Action to rNone lets the next mouse press arm a mode again, because ClickIn returns
  // early otherwise.
  Quorlin1->SetAction(QUORLINLib::rNone);
  ProgressBar1->setValue(0);
  setScreenCursor(Qt::ArrowCursor);
  // Codes 0 and -1 map to the texts registered in the constructor and FormCreate.
  Edit1->setText(statusTexts_.text(status));
}

}  // namespace quorlin::demo
