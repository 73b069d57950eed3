// The update as the program runs it, in a process of its own so that tests
// can kill it or trip it at any point: ExtractPayload of the linked-in
// container over the target given as the only argument. Prints the error
// text and exits 2 when the update fails.
#include <exception>
#include <iostream>

#include "payload/ExtractPayload.h"

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  try {
    return payload::ExtractPayload(payload::kPayloadResourceName, argv[1]);
  } catch (const std::exception& error) {
    std::cout << error.what() << std::flush;
    return 2;
  }
}
