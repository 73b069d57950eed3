/*
 * Holds Qt's messages in a list while the QApplication is constructed and prints them once the
 * previous handler is back; a fatal message ends the process inside the handler instead, dropping
 * those held.
 */
#include "platform/linux/gui/ToolkitStart.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

namespace {

const char* startingProgram = "";
std::vector<std::string> heldMessages;

// A fatal message while the toolkit starts is its failure to reach a display.
void HoldWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s: no display found\n", startingProgram);
    std::fflush(stderr);
    // Qt aborts once a handler returns from a fatal message, so this must not return. _Exit runs
    // no destructors or exit handlers.
    std::_Exit(1);
  }
  heldMessages.push_back(qFormatLogMessage(type, context, message).toStdString());
}

}  // namespace

QApplication* StartToolkit(int& argc, char** argv) {
  startingProgram = argv[0];
  const QtMessageHandler previous = qInstallMessageHandler(HoldWhileStarting);
  auto* toolkit = new QApplication(argc, argv);
  qInstallMessageHandler(previous);
  for (const std::string& message : heldMessages) std::fprintf(stderr, "%s\n", message.c_str());
  heldMessages.clear();
  return toolkit;
}

}  // namespace platform
