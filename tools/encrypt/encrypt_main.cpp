// encrypt <input> <output> <label> <config>: appends the scrambled input,
// behind a header with a fresh key start, to the output.
#include <ctime>

#include "platform/program_start.h"
#include "scriptpkg/payload.h"

int main(int argc, char** argv) {
  kv::program_start::ignore_file_size_signal();
  return kv::EncryptMain(argc, argv, static_cast<uint32_t>(std::time(nullptr)));
}
