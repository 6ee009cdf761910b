#include "scriptpkg/payload.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "package_scramble.h"
#include "platform/named_file.h"
#include "scriptpkg/format.h"

namespace kv {

namespace {

constexpr char kCodeAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t kCodeAlphabetSize = sizeof kCodeAlphabet - 1;
constexpr size_t kTokenFillEnd = 79;  // zero up to here, then 0xFF

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool read_whole(std::FILE* f, std::vector<uint8_t>* out) {
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  return !std::ferror(f);
}

// The output, open for appending, as every writer of the suite takes a name
// the user gives (named_file::open_append): a link another user may have
// planted in a sticky folder is not followed, and a fifo, a device or a
// folder at the name is refused at once, before a byte is written.
std::FILE* open_output(const std::string& path) {
  const int fd = named_file::open_append(path.c_str());
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "ab");
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

}  // namespace

void CopyPayloadTemplate(uint8_t* header) {
  static constexpr char kBin[4] = {'B', 'I', 'N', '\0'};
  static constexpr char kLabel[16] = "KT MARLO VISTEN";
  std::memcpy(header, kBin, 4);
  std::memcpy(header + 4, kLabel, 16);
  std::memset(header + 20, 0xFF, 16);
}

void FillTokenBlock(uint8_t* header, uint32_t seed) {
  RndGenerator rnd(seed);
  size_t pos = kTokenBlockStart;
  for (size_t t = 0; t < kTokenCount; ++t) {
    // Draw whole codes until one passes; about one in three hundred does.
    uint8_t chars[kCheckCodeChars];
    char code[9];
    do {
      for (uint8_t& c : chars) c = static_cast<uint8_t>(kCodeAlphabet[rnd.next() % kCodeAlphabetSize]);
      make_check_code(chars, code);
    } while (CheckCodeToKey(code) < 0);
    std::memcpy(header + pos, chars, kCheckCodeChars);
    header[pos + kCheckCodeChars] = 0;  // an empty string follows
    pos += kTokenSize;
  }
  std::memset(header + pos, 0, kTokenFillEnd - pos);
  std::memset(header + kTokenFillEnd, 0xFF, kTokenBlockEnd - kTokenFillEnd);
}

int CheckToken(const uint8_t* header, size_t pos) {
  if (pos + kTokenSize > kTokenBlockEnd) return -1;
  const size_t string_end = pos + kTokenSize + header[pos + kCheckCodeChars];
  if (string_end > kTokenBlockEnd) return -1;
  char code[9];
  make_check_code(header + pos, code);
  return CheckCodeToKey(code);
}

long ReadTokenString(const uint8_t* header, size_t pos) {
  if (CheckToken(header, pos) < 0) return -1;
  return static_cast<long>(pos + kTokenSize + header[pos + kCheckCodeChars]);
}

int ReadKeyStart(const uint8_t* header, size_t size) {
  if (!header || size < kPayloadHeaderSize) return -1;
  if (std::strcmp(reinterpret_cast<const char*>(header), "BIN") != 0) return -1;
  size_t pos = kTokenBlockStart;
  for (size_t t = 0; t + 1 < kTokenCount; ++t) {
    const long next = ReadTokenString(header, pos);
    if (next < 0) return -1;
    pos = static_cast<size_t>(next);
  }
  return CheckToken(header, pos);
}

void ScramblePayloadBytes(uint8_t* bytes, size_t len, uint8_t key_start) {
  const uint8_t step = version_key_step();
  for (size_t at = 0; at < len; at += kKeyBlockLength)
    XorRunningKey(bytes + at, std::min(kKeyBlockLength, len - at), key_start, step);
}

std::vector<uint8_t> BuildPayload(const uint8_t* input, size_t n, uint32_t seed) {
  std::vector<uint8_t> out(kPayloadHeaderSize + n, 0);
  CopyPayloadTemplate(out.data());
  FillTokenBlock(out.data(), seed);
  const int key = ReadKeyStart(out.data(), out.size());
  if (key < 0) return {};
  if (n) std::memcpy(out.data() + kPayloadHeaderSize, input, n);
  ScramblePayloadBytes(out.data() + kPayloadHeaderSize, n, static_cast<uint8_t>(key));
  return out;
}

bool UnscramblePayload(const uint8_t* payload, size_t n, std::vector<uint8_t>* input) {
  const int key = ReadKeyStart(payload, n);
  if (key < 0) return false;
  input->assign(payload + kPayloadHeaderSize, payload + n);
  ScramblePayloadBytes(input->data(), input->size(), static_cast<uint8_t>(key));
  return true;
}

AppendResult ScrambleAndAppend(const std::string& in_path, const std::string& out_path,
                               const uint8_t* header) {
  const int key = ReadKeyStart(header, kPayloadHeaderSize);
  // A header whose own tokens fail would give the firmware no key: nothing
  // is better than an unscrambled body behind it.
  if (key < 0) return AppendResult::kBadHeader;
  std::vector<uint8_t> body;
  {
    File in(named_file::fopen_read(in_path.c_str(), kScriptPackageFileMax));
    if (!in) return AppendResult::kOpenError;
    if (!read_whole(in.get(), &body)) return AppendResult::kOpenError;
  }
  ScramblePayloadBytes(body.data(), body.size(), static_cast<uint8_t>(key));
  File out(open_output(out_path));
  if (!out) return AppendResult::kOpenError;
  // A write that fails part-way (a full disk, a file-size limit) cuts the
  // output back to what it held: nothing is appended then.
  struct stat before;
  const int fd = ::fileno(out.get());
  if (::fstat(fd, &before) != 0) return AppendResult::kWriteError;
  bool ok = std::fwrite(header, 1, kPayloadHeaderSize, out.get()) == kPayloadHeaderSize;
  if (ok && !body.empty()) ok = std::fwrite(body.data(), 1, body.size(), out.get()) == body.size();
  ok = std::fflush(out.get()) == 0 && ok;
  if (!ok) (void)::ftruncate(fd, before.st_size);
  ok = std::fclose(out.release()) == 0 && ok;
  return ok ? AppendResult::kWritten : AppendResult::kWriteError;
}

int EncryptMain(int argc, const char* const* argv, uint32_t seed) {
  if (argc != 5) return 1;
  const std::string in_path = argv[1];
  const std::string out_path = argv[2];
  {
    File in(named_file::fopen_read(in_path.c_str(), kScriptPackageFileMax));
    if (!in || std::fseek(in.get(), 0, SEEK_END) != 0 || std::ftell(in.get()) < 0) return 1;
  }
  uint8_t header[kPayloadHeaderSize] = {};
  CopyPayloadTemplate(header);
  FillTokenBlock(header, seed);
  switch (ScrambleAndAppend(in_path, out_path, header)) {
    case AppendResult::kWritten:
      return 0;
    case AppendResult::kOpenError:
      std::fputs("open error!!!", stdout);
      std::fflush(stdout);
      return 1;
    default:
      return 1;
  }
}

}  // namespace kv
