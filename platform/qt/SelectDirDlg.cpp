// Stands in for the class library's folder picker: a dialog of our own,
// since the toolkit's refuses folders that do not exist. It browses from the
// process's current folder and makes every folder opened in it the current
// folder at once, takes a typed name, and asks before a new folder is made.
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/gui/Backend.h"
#include "platform/qt/Peers.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// The folder as the picker hands it back: absolute, without a trailing
// separator unless it is the root.
std::string PickerPath(const fs::path& folder) {
  std::string text = folder.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

class SelectDirDialog final : public QDialog {
 public:
  SelectDirDialog(TSelectDirOpts options, int helpContext) : options_(options) {
    setObjectName(QStringLiteral("SelectDirDlg"));
    setWindowTitle(QStringLiteral("ディレクトリの選択"));
    setFont(MakeFont(kNewCanvasFace, -12));
    current_ = new QLabel(this);
    current_->setObjectName(QStringLiteral("CurrentFolder"));
    current_->setTextFormat(Qt::PlainText);
    folders_ = new QListWidget(this);
    folders_->setObjectName(QStringLiteral("Folders"));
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
    connect(folders_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Open(item->data(Qt::UserRole).toByteArray().toStdString()); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {ok, cancel, help}) buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(current_);
    layout->addWidget(folders_);
    layout->addWidget(nameLabel);
    layout->addWidget(name_);
    layout->addLayout(buttons);
    resize(360, 320);

    std::error_code error;
    Open(fs::current_path(error));
  }

  const std::string& Chosen() const { return chosen_; }

 private:
  QPushButton* AddButton(const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
  }

  // Makes folder the process's current folder and lists it: its ancestors
  // from the root down, then its subfolders.
  void Open(const fs::path& folder) {
    std::error_code error;
    fs::current_path(folder, error);
    if (error) return;
    const fs::path here = fs::current_path(error);
    if (error) return;
    current_->setText(ToQString(PickerPath(here)));
    name_->setText(ToQString(PickerPath(here)));
    folders_->clear();
    int depth = 0;
    fs::path chain;
    for (const fs::path& part : here) {
      if (part.empty()) continue;
      chain /= part;
      AddFolder(chain, part.string(), depth++);
    }
    folders_->setCurrentRow(folders_->count() - 1);
    std::vector<std::string> names;
    for (fs::directory_iterator entry(here, fs::directory_options::skip_permission_denied, error), end;
         !error && entry != end; entry.increment(error))
      if (entry->is_directory(error)) names.push_back(entry->path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) AddFolder(here / name, name, depth);
  }

  void AddFolder(const fs::path& path, const std::string& name, int depth) {
    auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + ToQString(name), folders_);
    item->setData(Qt::UserRole, QByteArray::fromStdString(path.string()));
  }

  // OK: the typed name, taken relative to the current folder; a folder that
  // does not exist is accepted only as the options allow.
  void Confirm() {
    std::error_code error;
    const std::string typed = name_->text().trimmed().toStdString();
    const fs::path folder = fs::absolute(typed.empty() ? fs::current_path(error) : fs::path(typed), error);
    if (error) return;
    if (!fs::is_directory(folder, error) && !MayChooseMissingFolder(options_)) return;
    chosen_ = PickerPath(folder);
    accept();
  }

  TSelectDirOpts options_;
  QLabel* current_;
  QListWidget* folders_;
  QLineEdit* name_;
  std::string chosen_;
};

}  // namespace

bool SelectDirectory(std::string& directory, TSelectDirOpts options, int helpContext) {
  std::error_code error;
  if (!directory.empty() && fs::is_directory(directory, error)) fs::current_path(directory, error);
  SelectDirDialog dialog(options, helpContext);
  MakeDialogWindow(dialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  directory = dialog.Chosen();
  if (options.Has(TSelectDirOpt::sdPerformCreate) && !fs::is_directory(directory, error)) {
    fs::create_directories(directory, error);
    if (!fs::is_directory(directory, error)) throw Exception(SCannotCreateDir);
  }
  return true;
}

}  // namespace platform
