// Byte streams: the in-memory stream the update is decoded into, and the
// read streams over a resource linked into the program and over a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; fewer at the end of the stream.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes all count bytes or throws.
  virtual void WriteBuffer(const void* buffer, std::size_t count) = 0;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TMemoryStream final : public TStream {
 public:
  TMemoryStream();
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  // Grows the stream as needed; throws SMemoryStreamError when memory runs out.
  void WriteBuffer(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin);

  const std::uint8_t* Memory() const { return data_; }
  std::size_t Size() const { return size_; }

  // Writes the whole contents, from the first byte whatever the position, as
  // the file fileName: the file is replaced atomically (a new file beside it,
  // flushed, then moved over it), so a failure leaves any old file as it was.
  // Throws SFCreateError when the file cannot be created, SWriteError when
  // writing it fails.
  void SaveToFile(const std::string& fileName) const;

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t position_ = 0;
};

inline constexpr int RT_RCDATA = 10;

// A read stream over a resource of the program's own module.
// Throws SResNotFound with the resource name when it is missing.
class TResourceStream final : public TStream {
 public:
  TResourceStream(const std::string& resourceName, int resourceType);
  std::size_t Read(void* buffer, std::size_t count) override;
  void WriteBuffer(const void* buffer, std::size_t count) override;  // throws: read-only

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t position_ = 0;
};

// A read stream over a file, as the class library's file stream opened for
// reading. Throws SFOpenError with the file name when the file cannot be
// opened and SReadError when reading it fails, with the system's reason on
// standard error.
class TFileStream final : public TStream {
 public:
  explicit TFileStream(const std::string& fileName);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  std::size_t Read(void* buffer, std::size_t count) override;
  void WriteBuffer(const void* buffer, std::size_t count) override;  // throws: read-only

 private:
  std::string fileName_;
  std::intptr_t handle_;  // the system's: a descriptor, or a HANDLE
};

}  // namespace platform
