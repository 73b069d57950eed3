// Stands in for the class library's folder picker on Qt: the widgets of a
// dialog of our own (the toolkit's refuses folders that do not exist) over
// the picker's shared rules, and the Linux file system they browse. Names
// are shown as UTF-8 where they are that, and with replacement characters
// where they are not; what the picker hands back is always the folder's
// own bytes.
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/linux/gui/Peers.h"
#include "platform/shared/gui/Backend.h"
#include "platform/shared/gui/SelectDirModel.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

class LinuxFolders final : public PickerFileSystem {
 public:
  std::string CurrentFolder() override {
    std::error_code error;
    fs::path here = fs::current_path(error);
    return error ? std::string() : here.string();
  }
  bool SetCurrentFolder(const std::string& folder) override {
    std::error_code error;
    fs::current_path(folder, error);
    return !error;
  }
  std::vector<std::string> Subfolders(const std::string& folder) override {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && entry != end; entry.increment(error))
      if (entry->is_directory(error)) names.push_back(entry->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool IsFolder(const std::string& path) override {
    std::error_code error;
    return fs::is_directory(path, error);
  }
  bool CreateFolder(const std::string& folder) override {
    std::error_code error;
    fs::create_directory(folder, error);
    return IsFolder(folder);
  }
};

// The open folder's path on one line of the label's width: a long path is
// elided in the middle, and the whole path is its tooltip and accessible
// name, so that the picker keeps its size whatever the folder.
class PathLabel final : public QLabel {
 public:
  explicit PathLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  void SetPath(const QString& path) {
    path_ = path;
    setToolTip(path);
    setAccessibleName(path);
    Elide();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Elide();
  }

 private:
  void Elide() { setText(fontMetrics().elidedText(path_, Qt::ElideMiddle, contentsRect().width())); }
  QString path_;
};

// The folders indented by their levels, without the branch arrows of a tree
// whose entries are always all shown.
class FolderTree final : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;

 protected:
  void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
};

class SelectDirDialog final : public QDialog {
 public:
  SelectDirDialog(SelectDirModel& model, int helpContext) : model_(model) {
    setObjectName(QStringLiteral("SelectDirDlg"));
    setWindowTitle(QStringLiteral("ディレクトリの選択"));
    setFont(MakeFont(kNewCanvasFace, -12));
    current_ = new PathLabel(this);
    current_->setObjectName(QStringLiteral("CurrentFolder"));
    // The folders as a tree: each entry a level below the one it lies in,
    // shown indented and told to a screen reader as the tree's levels.
    folders_ = new FolderTree(this);
    folders_->setObjectName(QStringLiteral("Folders"));
    folders_->setAccessibleName(QStringLiteral("ディレクトリ"));
    folders_->setHeaderLabel(folders_->accessibleName());
    folders_->setHeaderHidden(true);
    folders_->setRootIsDecorated(false);
    folders_->setItemsExpandable(false);
    folders_->setIndentation(12);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("DirectoryName"));
    auto* nameLabel = new QLabel(QStringLiteral("ディレクトリ名(&N):"), this);
    nameLabel->setBuddy(name_);

    auto* ok = AddButton(QStringLiteral("OK"), QStringLiteral("OK"));
    auto* cancel = AddButton(QStringLiteral("Cancel"), QStringLiteral("キャンセル"));
    auto* help = AddButton(QStringLiteral("Help"), QStringLiteral("ヘルプ(&H)"));
    help->setProperty("helpContext", helpContext);
    // Linux offers no context help and the program names no help file, so
    // the context the button carries is not handed anywhere.
    connect(ok, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(name_, &QLineEdit::returnPressed, this, [this] { Confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(folders_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
      const std::size_t entry = item->data(0, Qt::UserRole).toULongLong();
      if (model_.Open(model_.Entries().at(entry).folder)) Show();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {ok, cancel, help}) buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(current_);
    layout->addWidget(folders_);
    layout->addWidget(nameLabel);
    layout->addWidget(name_);
    layout->addLayout(buttons);
    // The size of the picker the program's other platform shows.
    setFixedSize(358, 307);
    Show();
  }

  const std::optional<std::string>& Chosen() const { return chosen_; }

 private:
  QPushButton* AddButton(const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
  }

  // The open folder in the label and the name box, and its list.
  void Show() {
    shownName_ = ToQString(model_.Folder());
    current_->SetPath(shownName_);
    name_->setText(shownName_);
    folders_->clear();
    const std::vector<PickerEntry>& entries = model_.Entries();
    // The last entry of each depth so far: an entry lies in the one of the
    // depth above it.
    std::vector<QTreeWidgetItem*> lastAt;
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
      const auto depth = static_cast<std::size_t>(entries[entry].depth);
      lastAt.resize(depth);
      auto* item = depth == 0 || !lastAt[depth - 1] ? new QTreeWidgetItem(folders_)
                                                    : new QTreeWidgetItem(lastAt[depth - 1]);
      item->setText(0, ToQString(entries[entry].name));
      item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(entry));
      lastAt.push_back(item);
      if (entry == model_.OpenEntry()) folders_->setCurrentItem(item);
    }
    folders_->expandAll();
  }

  // OK: a name box still showing the open folder stands for that folder's
  // own bytes; anything else is the user's text, as typed.
  void Confirm() {
    const QString text = name_->text();
    chosen_ = model_.Confirm(text == shownName_ ? std::nullopt : std::optional(FromQString(text)));
    if (chosen_) accept();
  }

  SelectDirModel& model_;
  PathLabel* current_;
  QTreeWidget* folders_;
  QLineEdit* name_;
  QString shownName_;
  std::optional<std::string> chosen_;
};

}  // namespace

PickerFileSystem& PickerFolders() {
  static LinuxFolders folders;
  return folders;
}

std::optional<std::string> RunFolderPicker(SelectDirModel& model, int helpContext) {
  SelectDirDialog dialog(model, helpContext);
  MakeDialogWindow(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Chosen();
}

}  // namespace platform
