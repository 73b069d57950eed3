// A script of user steps run from inside the program's event loops: each step
// waits for its condition (a window up, a box shown, a status text) and then
// acts through the driver. A step that never becomes ready ends the process,
// since the nested loops it leaves open have nobody to end them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/forms/Driver.h"

namespace forms_test {

class Script {
 public:
  Script();
  ~Script();
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;
  // Once ready() holds, act() runs inside whatever loop is running then; the
  // next step is armed as soon as act() has begun, so act() may open a
  // nested loop.
  Script& Step(std::string name, std::function<bool()> ready, std::function<void()> act);
  // A step that may be left unrun: a look after a window that may have
  // closed and, with it, ended the last loop that would have run the step.
  Script& StepIfReached(std::string name, std::function<bool()> ready, std::function<void()> act);
  void Start();
  // Whether every step has run but those that may be left unrun.
  bool Finished() const;

 private:
  struct Entry {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
    bool needed;
  };
  void Tick();
  std::vector<Entry> steps_;
  std::size_t next_ = 0;
  bool actPending_ = false;
  std::chrono::steady_clock::time_point armedAt_;
  std::unique_ptr<Ticker> ticker_;
  // Deferred acts hold it weakly: an act left over from an ended script
  // does not run.
  std::shared_ptr<Script*> self_;
};

}  // namespace forms_test
