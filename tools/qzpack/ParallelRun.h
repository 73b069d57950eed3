// Runs independent jobs on a few threads, for the packer's match finding.
#pragma once

#include <cstddef>
#include <functional>

namespace qzpack {

// Calls job(0) .. job(count - 1), each once, on at most `threads` threads
// (the calling thread among them); each thread takes the next index not yet
// taken, so the jobs start in index order. Returns when all have ended; the
// first exception a job threw is rethrown then.
void RunInParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job);

}  // namespace qzpack
