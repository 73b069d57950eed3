// TMemoryStream.SaveToFile of the class library over the system's whole-file
// replace (platform/ReplaceFile.h). A target that cannot be opened for
// writing (read-only, in use, immutable) or that is no regular file fails
// with the file-creation error; a failed write gives the stream write error.
// Where the folder allows no new file but the target is writable, the target
// is written in place, with its whole size reserved first.
// The error texts are the class library's, without the system's reason; the
// reason goes to standard error, where a terminal or a log keeps it.
#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/ReplaceFile.h"
#include "platform/Streams.h"

namespace platform {

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  const ReplaceOutcome outcome =
      ReplaceWholeFile(fileName, data_, size_, {.writeInPlaceWhereFolderRefuses = true});
  if (outcome.failure == ReplaceOutcome::Failure::kCreate) {
    const std::string message = Format(SFCreateError, fileName);
    ThrowWithReason(message, message, outcome.error);
  }
  if (outcome.failure == ReplaceOutcome::Failure::kWrite)
    ThrowWithReason(SWriteError, std::string(SWriteError) + ": " + fileName, outcome.error);
}

}  // namespace platform
