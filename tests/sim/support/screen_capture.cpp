/*
 * Reads an X screen back for tests by spawning tools. capture_root runs xwd with its output in a
 * .xwd file, then xwdtopnm into a .ppm file, both through run_to_file. read_ppm turns that file
 * into 8-bit RGB samples. A failure at any step gives nullopt.
 */
#include "screen_capture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "xvfb_server.h"

extern char** environ;

namespace kv::test {

int run_to_file(const std::vector<std::string>& argv, const std::string& out) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's descriptor 1 is the output file, created or emptied, so the tool's standard output
  // lands there while its standard error stays the test's.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal also counts as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<Ppm> read_ppm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Ppm ppm;
  in >> magic >> ppm.width >> ppm.height >> maxval;
  // Skips the one whitespace byte after maxval, where the binary samples begin.
  in.get();
  if (magic != "P6" || (maxval != 255 && maxval != 65535) || ppm.width <= 0 || ppm.height <= 0) return std::nullopt;
  const size_t samples = static_cast<size_t>(ppm.width) * ppm.height * 3;
  // With maxval 65535 each sample takes two bytes, so a 2 x 1 picture holds 6 samples in 12 bytes.
  const size_t bytes = maxval == 255 ? 1 : 2;
  std::vector<uint8_t> raw(samples * bytes);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  if (!in) return std::nullopt;
  ppm.rgb.resize(samples);
  for (size_t i = 0; i < samples; ++i) ppm.rgb[i] = raw[i * bytes];  // the high byte comes first
  return ppm;
}

std::optional<Ppm> capture_root(const std::string& display, const std::string& stem) {
  const auto xwd = find_program("xwd");
  const auto xwdtopnm = find_program("xwdtopnm");
  if (!xwd || !xwdtopnm) return std::nullopt;
  if (run_to_file({*xwd, "-root", "-silent", "-display", display}, stem + ".xwd") != 0) return std::nullopt;
  if (run_to_file({*xwdtopnm, stem + ".xwd"}, stem + ".ppm") != 0) return std::nullopt;
  return read_ppm(stem + ".ppm");
}

}  // namespace kv::test
