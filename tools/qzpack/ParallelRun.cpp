/*
 * Shares jobs out through one atomic counter, which the caller and its helper threads draw from.
 */
#include "tools/qzpack/ParallelRun.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qzpack {

void RunInParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  const auto work = [&] {
    for (std::size_t index; (index = next.fetch_add(1)) < count;) {
      // An exception leaving a helper thread would terminate the process; caught here, it also
      // lets the remaining jobs run.
      try {
        job(index);
      } catch (...) {
        const std::lock_guard lock(failureLock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::jthread> helpers;
  // For 3 jobs and 8 threads, two helpers join the caller.
  const std::size_t total = std::min<std::size_t>(std::max(threads, 1u), count);
  for (std::size_t i = 1; i < total; ++i) helpers.emplace_back(work);
  work();
  helpers.clear();  // joins
  // Needs no lock, since the helpers have ended.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qzpack
