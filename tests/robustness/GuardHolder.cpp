// The single-instance guard alone: waits until the descriptor given as its
// argument reaches end of file (so that many copies can be let go at the
// same instant), then takes the guard "QRX_SETUP". A second copy exits 1, as
// the program's entry does (any error from the guard counts as taken); the
// holder says "held" and keeps the guard until it is killed.
#include <unistd.h>

#include <cstdlib>

#include "platform/Mutex.h"

int main(int argc, char** argv) {
  if (argc == 2) {
    const int start = std::atoi(argv[1]);
    char byte;
    while (read(start, &byte, 1) > 0) {
    }
    close(start);
  }
  platform::CreateMutexA("QRX_SETUP");
  if (platform::GetLastError() != 0) return 1;
  if (write(STDOUT_FILENO, "held\n", 5) != 5) return 2;
  for (;;) pause();
}
