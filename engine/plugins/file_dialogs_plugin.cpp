#include "engine/plugins/file_dialogs_plugin.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <memory>

#include "engine/plugins/plugin_channels.h"

namespace engine::plugins {
namespace {

QString stringArgument(const Value& arguments, std::string_view key) {
  if (!arguments.isMap()) return {};
  const auto* value = arguments.asMap().find(key);
  return value && value->isString() ? QString::fromStdString(value->asString()) : QString();
}

std::optional<QString> nonEmpty(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// Opens `dialog` window-modal and answers once: with the chosen file when it
// is accepted, with nothing when it is cancelled or goes away with its parent.
void answerWhenClosed(QFileDialog* dialog, FileDialogsPlugin::Answer done) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto answered = std::make_shared<bool>(false);
  auto answer = [done = std::move(done), answered](std::optional<QString> path) {
    if (*answered) return;
    *answered = true;
    done(std::move(path));
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int outcome) {
    const QStringList chosen = dialog->selectedFiles();
    answer(outcome == QDialog::Accepted && !chosen.isEmpty() ? nonEmpty(chosen.first()) : std::nullopt);
  });
  QObject::connect(dialog, &QObject::destroyed, [answer] { answer(std::nullopt); });
  dialog->open();
}

}  // namespace

FileDialogsPlugin::FileDialogsPlugin(Messenger::Endpoint& host, QWidget* parent)
    : FileDialogsPlugin(host, AsyncChooser([parent](const Request& request, Answer done) {
                          auto* dialog = new QFileDialog(parent, request.title, QDir::homePath());
                          dialog->setObjectName(QStringLiteral("open-file-dialog"));
                          dialog->setAcceptMode(QFileDialog::AcceptOpen);
                          dialog->setFileMode(QFileDialog::ExistingFile);
                          answerWhenClosed(dialog, std::move(done));
                        }),
                        AsyncChooser([parent](const Request& request, Answer done) {
                          const auto folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
                          const auto suggested = QDir(folder).filePath(QFileInfo(request.suggestedName).fileName());
                          auto* dialog = new QFileDialog(parent, request.title, suggested);
                          dialog->setObjectName(QStringLiteral("save-file-dialog"));
                          dialog->setAcceptMode(QFileDialog::AcceptSave);
                          dialog->setFileMode(QFileDialog::AnyFile);
                          answerWhenClosed(dialog, std::move(done));
                        })) {}

FileDialogsPlugin::FileDialogsPlugin(Messenger::Endpoint& host, Chooser open, Chooser save)
    : FileDialogsPlugin(
          host, AsyncChooser([open = std::move(open)](const Request& request, Answer done) { done(open(request)); }),
          AsyncChooser([save = std::move(save)](const Request& request, Answer done) { done(save(request)); })) {}

FileDialogsPlugin::FileDialogsPlugin(Messenger::Endpoint& host, AsyncChooser open, AsyncChooser save)
    : channel_(host, kFileDialogsChannel) {
  channel_.setMethodCallHandler([open = std::move(open), save = std::move(save)](MethodCall call, MethodResult result) {
    Request request{stringArgument(call.arguments, "title"), stringArgument(call.arguments, "suggestedName")};
    auto answer = [result](std::optional<QString> chosen) {
      result.success(chosen ? Value(chosen->toStdString()) : Value());
    };
    if (call.method == "openFile") {
      open(request, answer);
    } else if (call.method == "saveFile") {
      save(request, answer);
    } else {
      result.notImplemented();
    }
  });
}

FileDialogsPlugin::~FileDialogsPlugin() { channel_.setMethodCallHandler({}); }

}  // namespace engine::plugins
