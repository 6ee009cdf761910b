// Test helpers.
#include "support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

extern char** environ;

namespace docuvio::test {

std::optional<QString> ScriptedDialogs::open_file(const FileDialogSetup& s) {
  opened.push_back(s);
  if (open_answers.empty()) return std::nullopt;
  const QString a = open_answers.front();
  open_answers.pop_front();
  if (a.isNull()) return std::nullopt;
  return a;
}

std::optional<QString> ScriptedDialogs::save_file(const FileDialogSetup& s) {
  saved.push_back(s);
  if (save_answers.empty()) return std::nullopt;
  const QString a = save_answers.front();
  save_answers.pop_front();
  if (a.isNull()) return std::nullopt;
  return a;
}

std::optional<PrintChoice> ScriptedDialogs::print(QPrinter& printer, int min_page, int max_page) {
  print_limits.emplace_back(min_page, max_page);
  return print_answer ? print_answer(printer, min_page, max_page) : std::nullopt;
}

void ScriptedDialogs::message(const QString& text, const QString& title, MessageIcon icon) {
  messages.push_back({text, title, icon});
}

void ScriptedDialogs::notice(const QString& l1, const QString& l2) { notices.emplace_back(l1, l2); }

RunResult run_in(const std::filesystem::path& cwd, const std::vector<std::string>& argv) {
  RunResult r;
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int err = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipefd[1]);
  if (err == 0) {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  ::close(pipefd[0]);
  return r;
}

UnrtfText unrtf_text(const std::filesystem::path& rtf, const std::filesystem::path& scratch) {
  std::filesystem::create_directories(scratch);
  // unrtf takes a control word and the punctuation right after it for one
  // unknown word ("\cell:" loses its ':'); its copy has the delimiting
  // blank that means the same.
  std::string source;
  {
    std::ifstream in(rtf, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    source = ss.str();
  }
  static const std::regex glued("(\\\\[a-zA-Z]+(-?[0-9]+)?)(?=[^a-zA-Z0-9 \\\\{}\r\n;-])");
  const std::filesystem::path copy = scratch / "unrtf-input.rtf";
  std::ofstream(copy, std::ios::binary) << std::regex_replace(source, glued, "$1 ");
  const RunResult r = run_in(scratch, {"unrtf", "--text", std::filesystem::absolute(copy).string()});
  UnrtfText u;
  std::string body = r.out;
  // The header ends with a line of dashes.
  if (const size_t cut = body.find("-----------------\n"); cut != std::string::npos) body = body.substr(cut + 18);
  static const std::regex note("###[^\n]*");
  static const std::regex picture_note("### picture data found");
  static const std::regex picture_file("(^|\n)pict[0-9]+\\.[a-z]+(?=\n|$)");
  u.pictures = static_cast<int>(
      std::distance(std::sregex_iterator(body.begin(), body.end(), picture_note), std::sregex_iterator()));
  body = std::regex_replace(body, note, "");
  body = std::regex_replace(body, picture_file, "$1");
  u.text = body;
  return u;
}

std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

int sheet_page_total(const std::string& text) {
  static const std::regex label("1/([0-9]+)");
  std::smatch m;
  return std::regex_search(text, m, label) ? std::stoi(m[1]) : 0;
}

int dark_pixels(const QImage& img, const QRect& r) {
  int n = 0;
  const QRect in = r.intersected(img.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (qRed(p) < 128 || qGreen(p) < 128 || qBlue(p) < 128) ++n;
    }
  return n;
}

}  // namespace docuvio::test
