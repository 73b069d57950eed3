/*
 * Runs a queue of user steps from a ticker while the program's own loops are running. Each tick
 * tests the condition of the next step and, once it holds, defers the act to the driver. Steps run
 * strictly in the order they were added, one act pending at a time.
 */
#include "tests/forms/Script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace forms_test {

namespace {
constexpr std::chrono::seconds kStepTimeout{20};
}

Script::Script() : self_(std::make_shared<Script*>(this)) {}

Script::~Script() = default;

Script& Script::Step(std::string name, std::function<bool()> ready, std::function<void()> act) {
  steps_.push_back({std::move(name), std::move(ready), std::move(act), true});
  return *this;
}

Script& Script::StepIfReached(std::string name, std::function<bool()> ready, std::function<void()> act) {
  steps_.push_back({std::move(name), std::move(ready), std::move(act), false});
  return *this;
}

bool Script::Finished() const {
  return std::none_of(steps_.begin() + static_cast<std::ptrdiff_t>(next_), steps_.end(),
                      [](const Entry& step) { return step.needed; });
}

void Script::Start() {
  armedAt_ = std::chrono::steady_clock::now();
  ticker_ = TheDriver().StartTicker([this] { Tick(); });
}

void Script::Tick() {
  // A tick that comes before the deferred act has begun must not test the following step too
  // early.
  if (next_ == steps_.size() || actPending_) return;
  Entry& step = steps_[next_];
  if (!step.ready()) {
    if (std::chrono::steady_clock::now() - armedAt_ > kStepTimeout) {
      std::fprintf(stderr, "timed out waiting for step: %s\n", step.name.c_str());
      std::abort();
    }
    return;
  }
  // Moves on before the act runs, because the act may open a nested loop whose ticks need the next
  // step.
  ++next_;
  actPending_ = true;
  // The act is copied, so it does not depend on the entry in steps_.
  TheDriver().Defer([self = std::weak_ptr<Script*>(self_), act = step.act] {
    const auto script = self.lock();
    if (!script) return;
    (*script)->actPending_ = false;
    (*script)->armedAt_ = std::chrono::steady_clock::now();
    act();
  });
}

}  // namespace forms_test
