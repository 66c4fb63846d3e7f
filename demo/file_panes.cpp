/*
 * Implements the three file panes and the mount-point lookup they share. The folder list drives
 * the rest: setDirectory rebuilds it and calls onChange only for a new folder. The form's handler
 * then relists the files and moves the drive list without a signal. A drive choice calls the drive
 * list's onChange, which the form routes into the folder list's setDrive.
 */
#include "file_panes.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <algorithm>

namespace quorlin::demo {
namespace {

constexpr int FILE_ITEM_HEIGHT = 13;
constexpr int FOLDER_ITEM_HEIGHT = 16;
constexpr int FOLDER_INDENT = 2;  // spaces per level of the folder list

// Rows of one fixed height.
class FixedHeightDelegate final : public QStyledItemDelegate {
 public:
  FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  // Keeps the base class's width and replaces only the height.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
  }

 private:
  int height_;
};

// The folders from `root` down to `path`, each with its own full path.
QStringList foldersDownTo(const QString& path, const QString& root) {
  // Starts with `path` itself and prepends each parent until `root` is reached or cdUp fails at
  // the top; for /home/a/b under root /home the result is /home, /home/a, /home/a/b.
  QStringList chain{path};
  QDir walker(path);
  while (QDir::cleanPath(walker.absolutePath()) != QDir::cleanPath(root) && walker.cdUp())
    chain.prepend(walker.absolutePath());
  return chain;
}

QString shownName(const QString& folder) {
  const QString name = QFileInfo(folder).fileName();
  // A root such as "/" has an empty file name, so the whole path is shown instead.
  return name.isEmpty() ? folder : name;
}

}  // namespace

QStringList mountPoints() {
  QStringList mounts;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir()) mounts << volume.rootPath();
  mounts.removeDuplicates();
  std::sort(mounts.begin(), mounts.end());
  return mounts;
}

QString mountPointOf(const QString& path, const QStringList& mounts) {
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QString best = QStringLiteral("/");
  for (const QString& mount : mounts) {
    // Matching on mount + '/' keeps /mnt/a from claiming /mnt/ab; with mounts / and /home, the
    // path /home/x gets /home because it is longer.
    const bool holds = clean == mount || clean.startsWith(mount.endsWith('/') ? mount : mount + '/');
    if (holds && mount.size() > best.size()) best = mount;
  }
  return best;
}

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
  // addItems selects the first entry and emits currentIndexChanged while onChange is still empty,
  // so nothing is told during construction.
  addItems(mountPoints());
  connect(this, &QComboBox::currentIndexChanged, this, [this] {
    if (onChange) onChange();
  });
}

void DriveComboBox::showDriveOf(const QString& path) {
  QStringList mounts;
  for (int i = 0; i < count(); ++i) mounts << itemText(i);
  // With the signal blocked, onChange does not fire, so the form does not reset the folder list to
  // the drive's mount point. When no entry matches, findText gives -1 and no entry is current.
  const QSignalBlocker quiet(this);
  setCurrentIndex(findText(mountPointOf(path, mounts)));
}

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new FixedHeightDelegate(FOLDER_ITEM_HEIGHT, this));
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { setDirectory(item->data(Qt::UserRole).toString()); });
}

void DirectoryListBox::setDirectory(const QString& path) {
  const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  if (!QFileInfo(folder).isDir()) return;
  // This is compared before the overwrite, so relisting the same folder refreshes the list without
  // telling the form.
  const bool changed = folder != directory_;
  directory_ = folder;
  clear();
  const QStringList chain = foldersDownTo(folder, mountPointOf(folder, mountPoints()));
  for (int level = 0; level < chain.size(); ++level) {
    // Ancestors are indented two spaces per level. Each item keeps its full path in Qt::UserRole,
    // because the shown text holds only the indent and the last name.
    auto* item = new QListWidgetItem(QString(level * FOLDER_INDENT, ' ') + shownName(chain[level]), this);
    item->setData(Qt::UserRole, chain[level]);
    if (level == chain.size() - 1) setCurrentItem(item);
  }
  const QString indent(chain.size() * FOLDER_INDENT, ' ');
  const QDir current(folder);
  for (const QString& name : current.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
    auto* item = new QListWidgetItem(indent + name, this);
    item->setData(Qt::UserRole, current.absoluteFilePath(name));
  }
  if (changed && onChange) onChange();
}

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new FixedHeightDelegate(FILE_ITEM_HEIGHT, this));
  connect(this, &QListWidget::itemDoubleClicked, this, [this] {
    if (onDoubleClick) onDoubleClick();
  });
}

void FileListBox::setDirectory(const QString& path) {
  directory_ = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  clear();
  addItems(QDir(directory_).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

QString FileListBox::fileName() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? QString() : QDir(directory_).absoluteFilePath(selected.first()->text());
}

}  // namespace quorlin::demo
