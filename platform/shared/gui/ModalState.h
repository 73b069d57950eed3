// The bookkeeping of a form's modal showing, whatever the toolkit: the
// showing runs until its result is set and no handler of the form is still
// running, so that a handler that sets the result (or closes the form)
// finishes before the showing ends under it.
#pragma once

namespace platform {

class ModalState {
 public:
  static constexpr int kNoResult = 0;  // the class library's mrNone

  // A modal showing starts, with no result yet; it ends.
  void Begin();
  void End();
  bool Modal() const { return modal_; }
  int Result() const { return result_; }
  void SetResult(int result) { result_ = result; }
  void HandlerStarted() { ++runningHandlers_; }
  void HandlerFinished() { --runningHandlers_; }
  // Whether a modal showing may end now: it has a result and no handler of
  // the form runs.
  bool Over() const;

 private:
  int result_ = kNoResult;
  int runningHandlers_ = 0;
  bool modal_ = false;
};

}  // namespace platform
