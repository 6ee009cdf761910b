// Test helpers.
#include "support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

// Test helpers behind support.h: a dialog double that logs every call and answers from queues,
// icon checks that render each icon at 16x16 and compare the pixels, run_in that starts a program
// from PATH and collects its standard output through a pipe, and unrtf_text, which cleans up a
// copy of an RTF file, runs unrtf on it and strips the result down to text plus a picture count.
// The remaining helpers do small text and pixel counts.
extern char** environ;

namespace docuvio::test {

std::optional<QString> ScriptedDialogs::open_file(const FileDialogSetup& s) {
  // The setup is logged before any answer is chosen, so a cancelled call is still recorded. An
  // empty queue cancels, and so does a null QString, which also uses up its queue entry.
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
  // The page limits are logged first. With no print_answer set, every print dialog counts as
  // cancelled.
  print_limits.emplace_back(min_page, max_page);
  return print_answer ? print_answer(printer, min_page, max_page) : std::nullopt;
}

void ScriptedDialogs::message(const QString& text, const QString& title, MessageIcon icon) {
  messages.push_back({text, title, icon});
}

void ScriptedDialogs::notice(const QString& l1, const QString& l2) { notices.emplace_back(l1, l2); }

namespace {

QImage icon_image(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
  // Every icon is rendered as a 16x16 ARGB32 image, so images compared with == have the same size
  // and format and differ only in their pixels.
  return icon.pixmap(QSize(16, 16), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The widest spread between the colour channels of the image's visible pixels:
// near 0 for greys.
int colour_spread(const QImage& image) {
  int spread = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // Pixels with alpha under 64 are skipped, so faint anti-aliased edges don't count. For
      // example, (200,100,50) gives a spread of 150, while any grey gives 0.
      if (qAlpha(p) < 64) continue;
      const int r = qRed(p), g = qGreen(p), b = qBlue(p);
      spread = std::max(spread, std::max({r, g, b}) - std::min({r, g, b}));
    }
  return spread;
}

int visible_pixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) >= 64;
  return n;
}

}  // namespace

void expect_own_pictures(const std::vector<std::pair<QString, QIcon>>& icons) {
  std::vector<QImage> stock;
  // Goes through every StandardPixmap value from 0 to SP_LineEditClearButton and skips those for
  // which the style returns a null icon.
  for (int sp = 0; sp <= static_cast<int>(QStyle::SP_LineEditClearButton); ++sp) {
    const QIcon s = QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(sp));
    if (!s.isNull()) stock.push_back(icon_image(s));
  }
  for (size_t i = 0; i < icons.size(); ++i) {
    const auto& [name, icon] = icons[i];
    const QImage image = icon_image(icon);
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_EQ(image.size(), QSize(16, 16)) << name.toStdString();
    EXPECT_GT(visible_pixels(image), 20) << name.toStdString();
    EXPECT_GT(colour_spread(image), 28) << name.toStdString() << ": drawn in its command's colour";
    // Each icon is compared only with the icons before it, so each pair is checked once.
    for (size_t j = 0; j < i; ++j)
      EXPECT_FALSE(image == icon_image(icons[j].second)) << name.toStdString() << " looks like " << icons[j].first.toStdString();
    for (const QImage& s : stock) EXPECT_FALSE(image == s) << name.toStdString() << " is a stock icon";
  }
}

void expect_grey_disabled_form(const QString& name, const QIcon& icon) {
  const QImage normal = icon_image(icon), disabled = icon_image(icon, QIcon::Disabled);
  ASSERT_FALSE(disabled.isNull()) << name.toStdString();
  EXPECT_FALSE(disabled == normal) << name.toStdString();
  EXPECT_GT(visible_pixels(disabled), 20) << name.toStdString();
  EXPECT_LE(colour_spread(disabled), 20) << name.toStdString() << ": greys only";
}

RunResult run_in(const std::filesystem::path& cwd, const std::vector<std::string>& argv) {
  RunResult r;
  int pipefd[2];
  // Both pipe ends are close-on-exec. The child's stdout is a dup2 copy without that flag, so it
  // is the only write end the program keeps.
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  // Standard error is sent to /dev/null, so out holds only what the program writes to standard
  // output.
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
    // A child killed by a signal gives -1, the same status as a spawn or pipe that failed.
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
  // Finds a control word, with an optional numeric parameter, that is followed directly by any
  // character other than a letter, digit, blank, backslash, brace, line end, ';' or '-'. The
  // replacement puts a blank after the control word.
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
  // The pictures are counted before the next replace deletes every "###" note, including the
  // picture notes.
  u.pictures = static_cast<int>(
      std::distance(std::sregex_iterator(body.begin(), body.end(), picture_note), std::sregex_iterator()));
  body = std::regex_replace(body, note, "");
  // A picture file name on its own line is removed, but the line end before it ($1) is kept.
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
  // Only the first "1/" followed by digits counts. For example, "page 1/3" gives 3, and text with
  // no match gives 0.
  return std::regex_search(text, m, label) ? std::stoi(m[1]) : 0;
}

int dark_pixels(const QImage& img, const QRect& r) {
  int n = 0;
  // The rectangle is clipped to the image, and its right and bottom edges are included in the
  // count.
  const QRect in = r.intersected(img.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) {
      const QRgb p = img.pixel(x, y);
      // A pixel is dark when any one channel is below 128, so pure red (255,0,0) counts as dark.
      if (qRed(p) < 128 || qGreen(p) < 128 || qBlue(p) < 128) ++n;
    }
  return n;
}

}  // namespace docuvio::test
