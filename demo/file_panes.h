// The form's file panes: the drive list (the mounted file systems, named by
// their mount points), the folder list (the folders from the drive's mount
// point down to the current folder, then the current folder's subfolders;
// activating one makes it current) and the file list (the files of one
// folder). Each tells its change through a handler the form sets.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <functional>

namespace quorlin::demo {

// The mount points of the mounted file systems, sorted.
QStringList mountPoints();
// The mount point among `mounts` that holds `path`: the longest that is a
// prefix of it; "/" when none is.
QString mountPointOf(const QString& path, const QStringList& mounts);

class DriveComboBox final : public QComboBox {
 public:
  explicit DriveComboBox(QWidget* parent);
  QString drive() const { return currentText(); }
  // Selects the file system that holds `path`, without telling.
  void showDriveOf(const QString& path);
  std::function<void()> onChange;
};

class DirectoryListBox final : public QListWidget {
 public:
  explicit DirectoryListBox(QWidget* parent);
  QString directory() const { return directory_; }
  // Lists `path` (made absolute) and tells when it is another folder than before.
  void setDirectory(const QString& path);
  // The drive's own folder becomes current.
  void setDrive(const QString& mountPoint) { setDirectory(mountPoint); }
  std::function<void()> onChange;

 private:
  QString directory_;
};

class FileListBox final : public QListWidget {
 public:
  explicit FileListBox(QWidget* parent);
  void setDirectory(const QString& path);
  QString directory() const { return directory_; }
  // The full path of the selected file; empty when none is selected.
  QString fileName() const;
  std::function<void()> onDoubleClick;

 private:
  QString directory_;
};

}  // namespace quorlin::demo
