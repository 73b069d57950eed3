// The texts of the application object that follow from fixed rules: the
// exception display's final "." and the title taken from the program file.
#include <string>

#include "platform/Application.h"

namespace platform {

std::string ExceptionDisplayText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string TitleFromProgramPath(const std::string& programPath) {
  std::string title = programPath.substr(programPath.find_last_of("/\\") + 1);
  title = title.substr(0, title.find('.'));
  for (std::size_t i = 1; i < title.size(); ++i)
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
  return title;
}

}  // namespace platform
