// Stands in for the class library's TMemoryStream.SaveToFile on POSIX. The
// file is replaced whole (platform/ReplaceFile.h): a target that cannot be
// opened for writing (read-only, immutable) or that is no regular file fails
// with the file-creation error; a failed write gives the stream write error.
// Where the folder allows no new file but the target is writable, the
// target is written in place, with its whole size reserved first.
#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/ReplaceFile.h"
#include "platform/Streams.h"

namespace platform {

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  const ReplaceOutcome outcome =
      ReplaceFile(fileName, data_, size_, {.writeInPlaceWhereFolderRefuses = true});
  if (outcome.failure == ReplaceOutcome::Failure::kCreate) throw Exception(Format(SFCreateError, fileName));
  if (outcome.failure == ReplaceOutcome::Failure::kWrite) throw Exception(SWriteError);
}

}  // namespace platform
