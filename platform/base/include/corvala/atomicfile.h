// The one atomic file writer. A save goes to a new temporary file beside the
// target (created exclusively, with the target's permissions when it exists,
// else 0666 less the umask, applied by the kernel), is flushed and synced,
// renamed over the target and the folder synced; until Commit succeeds the
// old file stays as it was. Every failure is reported, with errno kept.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace cvfs {

class AtomicFile {
 public:
  // What Commit does to put the file on the disk. `Durable` syncs the file
  // before the rename and the folder after it. `NoSync` skips both, for files
  // a build makes again from their sources: the rename still puts the whole
  // new file in place or leaves the old one, but a system crash soon after
  // may lose the new contents.
  enum class Sync { Durable, NoSync };

  explicit AtomicFile(Sync sync = Sync::Durable) : sync_(sync) {}
  ~AtomicFile();  // an uncommitted file is discarded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts a save of the local path `target`. False (errno set) when the
  // temporary file cannot be made, e.g. the folder is missing. A mode of 0
  // or more gives the saved file exactly those permission bits (a private
  // file: 0600); -1 keeps the old file's, or 0666 less the umask.
  bool Open(const std::string& target, int mode = -1);
  bool IsOpen() const { return file_ != nullptr; }
  // A stdio stream on the temporary file, for callers that format into it.
  std::FILE* stream() const { return file_; }
  bool Write(const void* data, std::size_t size);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  // Marks the save failed (a caller's own write error); Commit then discards.
  void Fail() { failed_ = true; }
  // Flushes, syncs and renames over the target; false (the target kept, the
  // temporary removed) when anything failed since Open.
  bool Commit();
  // Removes the temporary file; the target stays as it was.
  void Abort();
  const std::string& target() const { return target_; }
  const std::string& temp() const { return temp_; }
  int error() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  std::string target_, temp_;
  Sync sync_;
  bool failed_ = false;
  int error_ = 0;
};

// The whole file in one step.
bool WriteFileAtomic(const std::string& target, std::string_view data, int mode = -1);
// Reads a whole file; false with errno on failure.
bool ReadWholeFile(const std::string& path, std::string& out);
// Creates a folder and its missing parents; true when it exists afterwards.
bool MakeDirs(const std::string& path);
// Syncs a folder, so that a rename or a new name in it is on disk.
bool SyncFolder(const std::string& folder);

// An exclusive advisory lock on a lock file, held for the object's life.
class FileLock {
 public:
  explicit FileLock(const std::string& lockPath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace cvfs
