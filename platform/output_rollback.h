// What a signal that ends the run puts right while a text file is being written: the temporary
// file beside the target is removed, and a file being written in place gets its old bytes and its
// old length back. The signal handler's view holds plain values only and its work is
// async-signal-safe; it is registered with the run the first time a file needs it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// The temporary file a signal removes: one at a time, the one being written. A path longer than
// the system allows is not kept (no such file can have been made).
void RememberTemp(const std::string& path);
void ForgetTemp();

// A file about to be written in place: the old bytes the text goes over (the first
// `backup_size` of the file), its length before and the text's.
struct InPlaceWrite {
  int fd = -1;
  const char* backup = nullptr;
  size_t backup_size = 0;
  off_t old_size = 0;
  off_t new_size = 0;
};
// Publishes the backup before the first byte of the text goes over the file: from now on a signal
// puts the old bytes back. `write.backup` must stay valid until EndInPlace.
void BeginInPlace(const InPlaceWrite& write);
// The text is there whole and synced, and the file is being cut to the text's length: a signal
// puts the old bytes back only while the file does not have that length yet.
void CuttingInPlace();
// The old bytes back over the file and its old length, now: the text could not be written whole.
// The blocks of the old bytes are still the file's, so this needs no new room.
void PutBackInPlace();
// The in-place write is over: nothing is left for a signal to put back.
void EndInPlace();

// Nothing remembered for a signal. Part of StartFreshRun.
void ResetOutputRollback();

}  // namespace platform
