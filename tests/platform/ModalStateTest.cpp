// A form's modal bookkeeping on its own: when a showing may end, given its
// result and the form's running handlers, and what a new showing starts
// from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shared/gui/ModalState.h"

namespace {

using platform::ModalState;

enum class Step { Begin, End, HandlerStarted, HandlerFinished, SetOk, SetCancel, SetNone };

constexpr int kOk = 1, kCancel = 2;

// Turns one step of a case into its call, so that a case can be written as a plain list. SetNone
// goes through SetResult like the others: taking a result back is just setting kNoResult.
void Apply(ModalState& state, Step step) {
  switch (step) {
    case Step::Begin:
      return state.Begin();
    case Step::End:
      return state.End();
    case Step::HandlerStarted:
      return state.HandlerStarted();
    case Step::HandlerFinished:
      return state.HandlerFinished();
    case Step::SetOk:
      return state.SetResult(kOk);
    case Step::SetCancel:
      return state.SetResult(kCancel);
    case Step::SetNone:
      return state.SetResult(ModalState::kNoResult);
  }
}

// Over needs three things at once: a showing begun and not ended, a result other than none, and no
// handler still running. With two handlers started and one finished, one still runs, so Over is
// false although Result already gives kCancel; the second finish makes it true.
TEST(ModalStateTest, AShowingEndsOnceItHasAResultAndNoHandlerOfTheFormRuns) {
  using enum Step;
  // Only the state after the last step is checked, so a change is shown by two cases, the longer
  // one adding the step that makes the difference.
  struct Case {
    std::string name;
    std::vector<Step> steps;
    bool over;
    int result;
  } cases[] = {
      {"a fresh form shows nothing", {}, false, ModalState::kNoResult},
      {"a showing without a result goes on", {Begin}, false, ModalState::kNoResult},
      {"a result ends it", {Begin, SetOk}, true, kOk},
      {"the last result set is the one", {Begin, SetOk, SetCancel}, true, kCancel},
      {"a result set back to none goes on", {Begin, SetOk, SetNone}, false, ModalState::kNoResult},
      {"a result set in a handler waits for it", {Begin, HandlerStarted, SetOk}, false, kOk},
      {"and ends when it returns", {Begin, HandlerStarted, SetOk, HandlerFinished}, true, kOk},
      {"a nested handler holds it too",
       {Begin, HandlerStarted, HandlerStarted, SetCancel, HandlerFinished},
       false,
       kCancel},
      {"until the outer one returns",
       {Begin, HandlerStarted, HandlerStarted, SetCancel, HandlerFinished, HandlerFinished},
       true,
       kCancel},
      {"a handler that ran before the showing holds nothing",
       {HandlerStarted, HandlerFinished, Begin, SetOk},
       true,
       kOk},
      {"a result without a showing ends nothing", {SetOk}, false, kOk},
      {"an ended showing is over no more", {Begin, SetOk, End}, false, kOk},
      {"a new showing starts without the last result",
       {Begin, SetOk, End, Begin},
       false,
       ModalState::kNoResult},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each case, since a result outlives End and would carry over.
    ModalState state;
    for (Step step : c.steps) Apply(state, step);
    EXPECT_EQ(state.Over(), c.over);
    EXPECT_EQ(state.Result(), c.result);
  }
}

// Modal follows Begin and End alone: it is true here without any result, where Over would still be
// false.
TEST(ModalStateTest, ModalFromBeginToEnd) {
  ModalState state;
  EXPECT_FALSE(state.Modal());
  state.Begin();
  EXPECT_TRUE(state.Modal());
  state.End();
  EXPECT_FALSE(state.Modal());
}

}  // namespace
