// A marker search whose hooks record what the dialog would see: each status
// text, and "P" each time the pending messages are processed. onMessages
// runs in the message processing, as the dialog's stop button does. Header
// only, for the tests of both builds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "location/MarkerSearch.h"

namespace test_support {

struct RecordedSearch {
  explicit RecordedSearch(int readAheadWorkers = location::DefaultReadAheadWorkers())
      : search({[this](const std::string& status) {
                  events.push_back(status);
                  ++shownCount_;
                },
                [this] {
                  events.push_back("P");
                  if (onMessages) onMessages(*this);
                }},
               readAheadWorkers) {}

  std::vector<std::string> events;
  std::function<void(RecordedSearch&)> onMessages;
  location::MarkerSearch search;

  // The status texts shown, in order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    for (const std::string& event : events) {
      if (event != "P") shown.push_back(event);
    }
    return shown;
  }
  // How many status texts were shown, counted as they come: message hooks
  // ask it on every folder.
  std::size_t ShownCount() const { return shownCount_; }
  // The folders entered, in order.
  std::vector<std::string> Entered() const {
    std::vector<std::string> folders = Shown();
    for (std::string& folder : folders) folder.erase(0, std::string(location::kSearchStatusPrefix).size());
    return folders;
  }
  bool Entered(const std::string& folder) const {
    const std::vector<std::string> folders = Entered();
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
  }

 private:
  std::size_t shownCount_ = 0;
};

}  // namespace test_support
