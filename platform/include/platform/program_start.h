// What every program of the suite sets up first, before it starts a thread.
#pragma once

namespace kv::program_start {

// A write past the file-size limit (ulimit -f) fails with EFBIG instead of
// ending the process (SIGXFSZ): a save there puts the old content back and
// the user is told, as for a full disk.
void ignore_file_size_signal();

}  // namespace kv::program_start
