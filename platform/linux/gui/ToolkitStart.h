// The toolkit's start, where a missing display ends the program plainly.
#pragma once

class QApplication;

namespace platform {

// Makes the process's QApplication. Where it finds no display, Qt would
// print its reasons and abort (a core dump for a user started over ssh):
// then one line "<program>: no display found" goes to standard error and
// the process exits with status 1. The toolkit's messages while it starts
// are held and, once it has started, written to standard error.
QApplication* StartToolkit(int& argc, char** argv);

}  // namespace platform
