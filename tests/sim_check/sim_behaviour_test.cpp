// The simulator as the host sees it: answers, fault switches, log, life cycle.
#include <gtest/gtest.h>
#include <platform/serial.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "port_helpers.h"
#include "sim_process.h"

using kv::test::hex;
using kv::test::SimProcess;
using kv::test::to_hex;
using simcheck::open_port;
using simcheck::read_frames;
using simcheck::write_all;

namespace {

const char* kGetIdModel = "7E D6 00 01 00 00 04 00 01 00 00 D2 7E";
const char* kTriggerOn = "7E 80 02 00 00 00 01 01 82 7E";
const char* kAck = "7E 0F 00 00 00 00 00 0F 7E";

std::string exchange(kv::SerialPort& port, const char* request, int frames = 1, uint32_t timeout_ms = 1000) {
  EXPECT_TRUE(write_all(port, hex(request)));
  return to_hex(read_frames(port, frames, timeout_ms));
}

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// A control socket's path under TMPDIR, unless that makes the path too long
// for its address; the folder goes with it.
struct ControlSocket {
  std::string dir, path;
  ControlSocket() {
    const char* tmp = std::getenv("TMPDIR");
    dir = std::string(tmp && *tmp && std::strlen(tmp) < 64 ? tmp : "/tmp") + "/kvsimctl-XXXXXX";
    if (mkdtemp(dir.data())) path = dir + "/control";
  }
  ~ControlSocket() { rmdir(dir.c_str()); }
};

// Sends `lines` to the control socket in one write and returns every line of
// the answers, until each command has its final "ok" or "error" line.
std::vector<std::string> control_exchange(const std::string& path, const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return out;
  }
  std::string req;
  for (const auto& l : lines) req += l + "\n";
  if (write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) {
    close(fd);
    return out;
  }
  std::string got;
  size_t finals = 0;
  char buf[4096];
  while (finals < lines.size()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) != 1) break;  // only a guard against a simulator that never answers
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = got.find('\n')) != std::string::npos; got.erase(0, nl + 1)) {
      out.push_back(got.substr(0, nl));
      if (out.back().rfind("ok", 0) == 0 || out.back().rfind("error", 0) == 0) ++finals;
    }
  }
  close(fd);
  return out;
}

// CPU time (user + system clock ticks) the process has used.
long cpu_ticks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(s.substr(s.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

}  // namespace

TEST(SimBehaviour, GetIdAnswersTheIdentityTextsAskedFor) {
  SimProcess sim({"--id", "KESTRAVON A334", "--vendor", "ZEVO"});
  ASSERT_TRUE(sim.running());
  auto port = open_port(sim);
  ASSERT_TRUE(port);
  // The model alone: 17 00 01 00, length 0x12, entry 00 01 00 0E "KESTRAVON A334";
  // its check 0x13 goes out stuffed.
  EXPECT_EQ(exchange(*port, kGetIdModel),
            "7E 17 00 01 00 00 12 00 01 00 0E 4B 45 53 54 52 41 56 4F 4E 20 41 33 33 34 5C 05 7E");
  // Vendor and model, in the order asked; a text set over the control channel.
  ASSERT_TRUE(sim.command("id vendor AB"));
  EXPECT_EQ(exchange(*port, "7E D6 00 01 00 00 08 00 00 00 00 00 01 00 00 DE 7E"),
            "7E 17 00 01 00 00 18 00 00 00 02 41 42 00 01 00 0E 4B 45 53 54 52 41 56 4F 4E 20 41 33 33 34 18 7E");
  // An item the device does not have is refused with the refuse code.
  EXPECT_EQ(exchange(*port, "7E D6 00 01 00 00 04 00 04 00 00 D7 7E"), "7E 0E 00 21 00 00 00 2F 7E");
}

TEST(SimBehaviour, AnswersRightAway) {
  SimProcess sim;
  auto port = open_port(sim);
  ASSERT_TRUE(port);
  // Two requests in one write: the simulator answers the first before it
  // takes in the second, so with no pause of its own its log alternates
  // request and answer however busy the machine is. An answer held back for
  // any time would fall behind the request after it.
  std::vector<uint8_t> two = hex(kTriggerOn);
  const std::vector<uint8_t> again = hex(kGetIdModel);
  two.insert(two.end(), again.begin(), again.end());
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(write_all(*port, two));
    ASSERT_EQ(to_hex(read_frames(*port, 2, 10000)).substr(0, std::strlen(kAck)), kAck);
  }
  std::vector<std::string> log;
  ASSERT_TRUE(sim.command("log", log));
  log.pop_back();  // "ok COUNT"
  std::string tags, want;
  for (const auto& line : log) tags += line.substr(line.find(' ') + 1, 1);
  for (int i = 0; i < 10; ++i) want += "HSHS";
  EXPECT_EQ(tags, want);
}

TEST(SimBehaviour, NakFaultForTheNextAnswersThenNormal) {
  SimProcess sim({"--nak", "0x33"});
  auto port = open_port(sim);
  ASSERT_TRUE(port);
  EXPECT_EQ(exchange(*port, kTriggerOn), "7E 0E 00 33 00 00 00 3D 7E");  // --nak: every answer
  ASSERT_TRUE(sim.command("fault nak 0x21 times 2"));
  EXPECT_EQ(exchange(*port, kTriggerOn), "7E 0E 00 21 00 00 00 2F 7E");
  EXPECT_EQ(exchange(*port, kGetIdModel), "7E 0E 00 21 00 00 00 2F 7E");
  EXPECT_EQ(exchange(*port, kTriggerOn), kAck);
  EXPECT_FALSE(sim.command("fault nak 300"));
  EXPECT_FALSE(sim.command("fault bogus"));
}

TEST(SimBehaviour, SilenceAndDelay) {
  SimProcess sim;
  auto port = open_port(sim);
  ASSERT_TRUE(port);
  ASSERT_TRUE(sim.command("fault silence times 1"));
  EXPECT_EQ(exchange(*port, kTriggerOn, 1, 300), "");
  EXPECT_EQ(exchange(*port, kTriggerOn), kAck);
  ASSERT_TRUE(sim.command("fault delay 200"));
  for (int i = 0; i < 2; ++i) {
    const auto t = Clock::now();
    EXPECT_EQ(exchange(*port, kTriggerOn, 1, 1000), kAck);
    EXPECT_GE(ms_since(t), 195.0);
  }
  // Switched off, a delay longer than the read waits: the answer comes all the same.
  ASSERT_TRUE(sim.command("fault delay 60000"));
  ASSERT_TRUE(sim.command("fault delay off"));
  EXPECT_EQ(exchange(*port, kTriggerOn, 1, 10000), kAck) << "the delay is off";
  // The host's frames are all logged, answered or not; a late answer is logged when it goes out.
  EXPECT_EQ(sim.host_frames().size(), 5u);
  const auto frames = sim.frames();
  ASSERT_EQ(frames.size(), 9u);
  EXPECT_TRUE(frames[3].from_host);
  EXPECT_FALSE(frames[4].from_host);
  EXPECT_GE(frames[4].ms - frames[3].ms, 190u);
}

TEST(SimBehaviour, SplitReplyArrivesInTwoParts) {
  SimProcess sim;
  auto port = open_port(sim);
  ASSERT_TRUE(port);
  // Parts 150 ms apart: the whole answer, no sooner than the pause after the request.
  ASSERT_TRUE(sim.command("fault split 5 pause 150 times 1"));
  const auto t = Clock::now();
  EXPECT_EQ(exchange(*port, kTriggerOn, 1, 10000), kAck);
  EXPECT_GE(ms_since(t), 145.0);
  // Parts ten minutes apart: the first five bytes come alone and nothing
  // follows them while the test lasts, however late the reads run.
  ASSERT_TRUE(sim.command("fault split 5 pause 600000 times 1"));
  ASSERT_TRUE(write_all(*port, hex(kTriggerOn)));
  std::vector<uint8_t> got;
  uint8_t buf[64];
  while (got.size() < 5) {
    const int n = port->read(buf, sizeof buf, 10000).count();
    ASSERT_GT(n, 0);
    got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(to_hex(got), "7E 0F 00 00 00");
  EXPECT_EQ(port->read(buf, sizeof buf, 200).count(), 0) << "still in the pause";
  // The log holds each frame whole, from its first part on.
  const auto sent = sim.sim_frames();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(to_hex(sent[1]), kAck);
}

TEST(SimBehaviour, BadCheckUnsolicitedAndPlainBytes) {
  SimProcess sim;
  auto port = open_port(sim);
  ASSERT_TRUE(port);
  ASSERT_TRUE(sim.command("fault badcheck times 1"));
  EXPECT_EQ(exchange(*port, kTriggerOn), "7E 0F 00 00 00 00 00 F0 7E");
  EXPECT_EQ(exchange(*port, kTriggerOn), kAck);
  // A decode-data frame and plain bytes go out right before the next answer.
  ASSERT_TRUE(sim.command("unsolicited 14 00 00 00 41 42"));
  ASSERT_TRUE(sim.command("plain 31 32 0D next"));
  EXPECT_EQ(exchange(*port, kTriggerOn, 2), "7E 14 00 00 00 00 02 41 42 5C 03 7E 31 32 0D " + std::string(kAck));
  // Right after the next answer, in the order given.
  ASSERT_TRUE(sim.command("plain 31 32 0D after"));
  ASSERT_TRUE(sim.command("unsolicited 14 00 00 00 41 42 after"));
  EXPECT_EQ(exchange(*port, kTriggerOn, 2), std::string(kAck) + " 31 32 0D 7E 14 00 00 00 00 02 41 42 5C 03 7E");
  // At once, without a host frame.
  ASSERT_TRUE(sim.command("plain 39 38"));
  EXPECT_EQ(to_hex(read_frames(*port, 1, 200)), "39 38");
  ASSERT_TRUE(sim.command("send 7E 0F"));
  ASSERT_TRUE(sim.command("send 00 00 00 00 00 0F 7E"));
  EXPECT_EQ(to_hex(read_frames(*port, 1, 1000)), kAck);
  EXPECT_FALSE(sim.command("send 7G"));
}

TEST(SimBehaviour, LogShowsWhatTheHostSent) {
  SimProcess sim;
  auto port = open_port(sim);
  ASSERT_TRUE(port);
  ASSERT_TRUE(write_all(*port, hex("99")));  // the wake-up byte: loose, not a frame
  ASSERT_TRUE(write_all(*port, hex(kGetIdModel)));
  ASSERT_TRUE(write_all(*port, hex("7E 91 00 00 00 00 00 90 7E")));  // bad check: logged, not answered
  ASSERT_TRUE(sim.wait_host_frames(2, 2000));
  const auto frames = sim.frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_TRUE(frames[0].from_host);
  EXPECT_FALSE(frames[0].framed);
  EXPECT_EQ(to_hex(frames[0].bytes), "99");
  EXPECT_TRUE(frames[1].from_host && frames[1].framed && frames[1].check_ok);
  EXPECT_EQ(to_hex(frames[1].bytes), kGetIdModel);
  EXPECT_FALSE(frames[2].from_host);
  EXPECT_TRUE(frames[3].from_host && frames[3].framed);
  EXPECT_FALSE(frames[3].check_ok);
  EXPECT_LE(frames[1].ms, frames[2].ms);
  EXPECT_FALSE(sim.wait_host_frames(3, 100));
  sim.clear_log();
  EXPECT_TRUE(sim.frames().empty());
  EXPECT_TRUE(sim.host_frames().empty());
  // The log over the control channel.
  ASSERT_TRUE(write_all(*port, hex(kTriggerOn)));
  ASSERT_TRUE(sim.wait_host_frames(1, 2000));
  std::vector<std::string> reply;
  ASSERT_TRUE(sim.command("log", reply));
  ASSERT_GE(reply.size(), 2u);
  EXPECT_NE(reply[0].find(" H 7E 80 02"), std::string::npos) << reply[0];
}

TEST(SimBehaviour, BluetoothBaseListsItsScanners) {
  const char* kConnectedQuery = "7E D6 FF FF 00 00 04 FF 00 00 00 2D 7E";
  {
    SimProcess sim;  // a plain scanner refuses the query
    auto port = open_port(sim);
    ASSERT_TRUE(port);
    EXPECT_EQ(exchange(*port, kConnectedQuery), "7E 0E 00 21 00 00 00 2F 7E");
  }
  SimProcess sim({"--mac", "00:11:22:33:44:55", "--mac", "A1A2A3A4A5A6", "--no-id"});
  auto port = open_port(sim);
  ASSERT_TRUE(port);
  EXPECT_EQ(exchange(*port, kConnectedQuery),
            "7E 17 00 00 00 00 0C 00 5C 04 22 33 44 55 A1 A2 A3 A4 A5 A6 0D 7E");
  EXPECT_EQ(exchange(*port, kGetIdModel), "7E 0E 00 21 00 00 00 2F 7E");  // --no-id
}

TEST(SimBehaviour, SurvivesTheHostReopeningThePortWithoutSpinning) {
  SimProcess sim;
  for (int round = 0; round < 3; ++round) {
    auto port = open_port(sim);
    ASSERT_TRUE(port) << round;
    EXPECT_EQ(exchange(*port, kTriggerOn), kAck) << round;
  }
  // No port open now: the simulator must sit idle.
  const long before = cpu_ticks(sim.pid());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the interval its CPU time is taken over
  EXPECT_LE(cpu_ticks(sim.pid()) - before, 5);
}

TEST(SimBehaviour, StopsCleanlyAndRemovesItsLink) {
  auto sim = std::make_unique<SimProcess>();
  const std::string link = sim->port_dir() + "/" + sim->port_name();
  std::ifstream probe(link);
  EXPECT_TRUE(probe.good());
  EXPECT_TRUE(sim->stop());
  EXPECT_FALSE(std::ifstream(link).good());
  EXPECT_FALSE(sim->running());
  EXPECT_FALSE(sim->command("ping"));
  const std::string dir = sim->port_dir();
  sim.reset();
  EXPECT_FALSE(std::ifstream(dir + "/.").good());
  // SIGTERM ends it the same way.
  SimProcess other;
  const std::string other_link = other.port_dir() + "/" + other.port_name();
  ASSERT_EQ(access(other_link.c_str(), F_OK), 0);
  ASSERT_EQ(kill(other.pid(), SIGTERM), 0);
  EXPECT_TRUE(other.stop());
  EXPECT_NE(access(other_link.c_str(), F_OK), 0);
}

TEST(SimBehaviour, StartupErrorsAreReported) {
  SimProcess sim({"--fault", "nak 999"});
  EXPECT_FALSE(sim.running());
}

TEST(SimBehaviour, ScriptFileAndClockScale) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir_tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvsimscript-XXXXXX";
  ASSERT_NE(mkdtemp(dir_tmpl.data()), nullptr);
  const std::string script = dir_tmpl + "/device.txt";
  std::ofstream(script) << "# a Bluetooth model that refuses its first command\n"
                           "id model KESTRAVON L311BT\n"
                           "\n"
                           "fault nak 5 times 1\n";
  // Virtual time ten times faster.
  SimProcess sim({"--script", script, "--clock-scale", "10"});
  std::remove(script.c_str());
  rmdir(dir_tmpl.c_str());
  ASSERT_TRUE(sim.running());
  auto port = open_port(sim);
  ASSERT_TRUE(port);
  EXPECT_EQ(exchange(*port, kTriggerOn), "7E 0E 00 05 00 00 00 0B 7E");
  std::vector<std::string> reply;
  ASSERT_TRUE(sim.command("id-show", reply));
  EXPECT_NE(std::find(reply.begin(), reply.end(),
                      "model KESTRAVON L311BT [4B 45 53 54 52 41 56 4F 4E 20 4C 33 31 31 42 54]"),
            reply.end());
  // A delay of 20 s on the simulator's clock comes in about 2 s: the answer
  // is there for a read of 10 s, which the unscaled delay would outlast.
  ASSERT_TRUE(sim.command("fault delay 20000 times 1"));
  const auto t = Clock::now();
  EXPECT_EQ(exchange(*port, kTriggerOn, 1, 10000), kAck) << "the scale applies: unscaled the delay is 20 s";
  EXPECT_GE(ms_since(t), 1900.0);
}

TEST(SimBehaviour, PacedOutputKeepsToTheBaudRate) {
  const ControlSocket control;
  ASSERT_FALSE(control.path.empty());
  SimProcess sim({"--pace", "9600", "--control", control.path});  // 960 bytes a second
  auto port = open_port(sim);
  ASSERT_TRUE(port);
  const std::string bytes = to_hex(std::vector<uint8_t>(96, 0x41));
  const auto t = Clock::now();
  ASSERT_TRUE(sim.command("send " + bytes));
  size_t got = 0;
  uint8_t buf[256];
  while (got < 96) {
    const int n = port->read(buf, sizeof buf, 10000).count();
    ASSERT_GT(n, 0);
    got += static_cast<size_t>(n);
  }
  EXPECT_EQ(got, 96u);
  EXPECT_GE(ms_since(t), 90.0);
  // Paced, not slower: the same bytes and a marker behind them are on the
  // line before a wait of 250 ms on the simulator's own clock is over (the
  // line needs 100 ms for them). The lines go in one write, so the wait starts
  // with the bytes, and the log is taken the moment the wait ends, after the
  // simulator sent what was due by then: load delays both alike.
  const auto reply = control_exchange(control.path, {"send " + bytes, "send 5A", "wait-host-frames 1000 250", "log"});
  ASSERT_GE(reply.size(), 3u);
  EXPECT_EQ(reply[2].rfind("error timeout", 0), 0u) << reply[2];
  const auto marker = std::find_if(reply.begin() + 3, reply.end(), [](const std::string& l) {
    return l.size() > 5 && l.compare(l.size() - 5, 5, " s 5A") == 0;
  });
  EXPECT_TRUE(marker != reply.end()) << "the marker was still queued when the wait ended";
}

TEST(SimBehaviour, ControlSocketServesSeveralClients) {
  const ControlSocket control;
  ASSERT_FALSE(control.path.empty());
  const std::string& path = control.path;
  {
    SimProcess sim({"--control", path});
    ASSERT_TRUE(sim.running());
    for (int client = 0; client < 2; ++client) {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
      ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << strerror(errno);
      const std::string req = "ping\nfault nak 0x44\nbogus\n";
      ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
      std::string got;
      char buf[256];
      while (std::count(got.begin(), got.end(), '\n') < 3) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1);
        const ssize_t n = read(fd, buf, sizeof buf);
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<size_t>(n));
      }
      EXPECT_EQ(got, "ok COM7\nok\nerror unknown command 'bogus'\n");
      close(fd);
    }
    // A client going away leaves the simulator running; the fault it set holds.
    auto port = open_port(sim);
    ASSERT_TRUE(port);
    EXPECT_EQ(exchange(*port, kTriggerOn), "7E 0E 00 44 00 00 00 4A 7E");
    EXPECT_TRUE(sim.stop());
  }
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // the socket is removed on the way out
}

TEST(SimBehaviour, RawLoopbackEndsAfterAnIdleTime) {
  SimProcess sim;
  auto port = open_port(sim);
  ASSERT_TRUE(port);
  ASSERT_TRUE(sim.command("loopback on 150"));
  // Frames are not answered while the byte stream is taken over: they come back as they are.
  EXPECT_EQ(exchange(*port, kTriggerOn), kTriggerOn);
  EXPECT_EQ(exchange(*port, "7E 41 42", 1, 100), "7E 41 42");
  read_frames(*port, 1, 300);  // idle: the hook lets go
  EXPECT_EQ(exchange(*port, kTriggerOn), kAck);
  ASSERT_TRUE(sim.command("loopback on"));
  EXPECT_EQ(exchange(*port, "01 02 03", 1, 200), "01 02 03");
  ASSERT_TRUE(sim.command("loopback off"));
  EXPECT_EQ(exchange(*port, kTriggerOn), kAck);
  const auto frames = sim.frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(to_hex(frames[0].bytes), kTriggerOn);  // raw bytes are logged as loose host bytes
  EXPECT_FALSE(frames[0].framed);
}
