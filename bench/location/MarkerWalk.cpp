// Runs the marker search over one folder with hooks that do nothing but
// count the folders entered, and prints that count, the folder found and the
// process's peak memory. An optional second argument sets how many threads
// read ahead (the search's default otherwise).
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "location/MarkerSearch.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER [WORKERS]\n", argv[0]);
    return 2;
  }
  const int workers = argc == 3 ? std::atoi(argv[2]) : location::DefaultReadAheadWorkers();
  long folders = 0;
  location::MarkerSearch search({[&folders](const std::string&) { ++folders; }, [] {}}, workers);
  search.SearchDir(argv[1]);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("folders=%ld found=%s peak_kb=%ld\n", folders, search.FoundDir.c_str(), usage.ru_maxrss);
  return 0;
}
