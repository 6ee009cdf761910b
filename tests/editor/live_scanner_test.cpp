// Live scanner input against scanner-sim: the port opened without
// identification, each decode copied on the notify thread and run on the
// window thread, one run per decode, streams longer than the input, the title,
// Hex View of the input, and a port that does not exist.
#include <QAbstractButton>
#include <QtTest/QtTest>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialogs.h"
#include "editor_core/live_input.h"
#include "editor_test_support.h"
#include "sim_process.h"
#include "test_main.h"

using namespace kv::editor;
using namespace kv::editor::test;

namespace {

// Host frames in the simulator's log (the wake-up byte is not a frame).
size_t host_frames(kv::test::SimProcess& sim) {
  size_t n = 0;
  for (const auto& f : sim.frames())
    if (f.from_host && f.framed) ++n;
  return n;
}

}  // namespace

class LiveScanner : public QObject {
  Q_OBJECT
 private slots:
  void deliveriesAreCopiedOffTheNotifyThread() {
    kv::test::SimProcess sim;
    QVERIFY(sim.running());
    TurnOffIdentification();
    std::mutex m;
    std::vector<std::vector<uint8_t>> got;
    std::vector<std::thread::id> threads;
    std::atomic<size_t> received{0};
    LiveInput live;
    const auto r = live.Open(7, 115200, [&](std::vector<uint8_t> bytes) {
      std::lock_guard<std::mutex> lock(m);
      received += bytes.size();
      got.push_back(std::move(bytes));
      threads.push_back(std::this_thread::get_id());
    });
    QVERIFY2(r.ok, r.message.c_str());
    QVERIFY(live.IsOpen());
    QVERIFY(sim.command("decode plain 41 42 43 31 32 33 0D"));
    QTRY_COMPARE_WITH_TIMEOUT(received.load(), size_t(7), 5000);
    {
      std::lock_guard<std::mutex> lock(m);
      QCOMPARE(got[0], (std::vector<uint8_t>{'A', 'B', 'C', '1', '2', '3', '\r'}));
      QVERIFY(threads[0] != std::this_thread::get_id());
    }
    // Streams longer than the input without the pause that ends a decode:
    // every byte kept, in order, in deliveries of at most 0x4000 bytes,
    // nothing written past the buffer (the sanitizer build watches).
    const char* streams[] = {
        "repeat 3277",                     // 0x4001 bytes in one write
        "repeat 4000 each 10000 gap 10",  // two decodes of 10,000 bytes, 10 ms apart
    };
    for (const char* sent : streams) {
      {
        std::lock_guard<std::mutex> lock(m);
        got.clear();
      }
      received = 0;
      std::vector<std::string> reply;
      QVERIFY(sim.command(std::string("decode plain 30 31 32 33 34 ") + sent, reply));
      const size_t total = std::stoul(reply.back().substr(3));  // "ok N bytes in W writes"
      QTRY_VERIFY_WITH_TIMEOUT(received.load() >= total, 30000);
      std::lock_guard<std::mutex> lock(m);
      std::vector<uint8_t> all;
      for (const auto& d : got) {
        QVERIFY(d.size() <= 0x4000);
        all.insert(all.end(), d.begin(), d.end());
      }
      std::vector<uint8_t> want(total);
      for (size_t i = 0; i < total; ++i) want[i] = static_cast<uint8_t>('0' + i % 5);
      QCOMPARE(all.size(), total);
      QVERIFY2(all == want, "the bytes in order");
    }
    live.Close();
    QVERIFY(!live.IsOpen());
    QCOMPARE(host_frames(sim), size_t(0));  // no Get ID, nothing but the wake-up
  }

  void liveRunsInTheRunScriptDialog() {
    kv::test::SimProcess sim;
    QVERIFY(sim.running());
    WindowBench b;
    QVERIFY(b.start());
    b.w->settings().live_input = 1;
    b.w->settings().com_port = 7;
    b.w->settings().baud = 115200;
    QVERIFY(b.open("l.ds2", "Sub Main\r\nOutput$ = Input$\r\nEnd Sub\r\n"));
    QString title;
    std::string input_hex, input_shown, output, second_input;
    uint64_t runs_after_first = 0, runs_after_second = 0;
    b.host.on_modal = [&](QDialog& d) {
      if (d.objectName() == "136") {
        input_hex = Text(box(d, "1098"));
        return 0;
      }
      title = d.windowTitle();
      DIALOG_VERIFY(b.w->live().IsOpen());
      DIALOG_VERIFY(sim.command("decode plain 41 42 43 31 32 33 0D"));
      DIALOG_VERIFY(QTest::qWaitFor([&] { return b.w->session().runs() >= 1; }, 5000));
      runs_after_first = b.w->session().runs();
      input_shown = Text(box(d, "1005"));
      output = Text(box(d, "1006"));
      click(d, "1001");
      // The next decode is the next run: nothing ran in between.
      DIALOG_VERIFY(sim.command("decode plain 58 59 5A"));
      DIALOG_VERIFY(QTest::qWaitFor([&] { return b.w->session().runs() >= 2; }, 5000));
      runs_after_second = b.w->session().runs();
      second_input = std::string(reinterpret_cast<const char*>(b.w->session().input()), b.w->session().input_length());
      click(d, "2");
      return 0;
    };
    b.w->Command(kCmdRun);
    QVERIFY(title.endsWith(QStringLiteral(" - Opened: COM7")));
    QCOMPARE(runs_after_first, uint64_t(1));
    QCOMPARE(input_hex, "00000000h: 41 42 43 31 32 33 0d " + std::string(27, ' ') + "; ABC123.");
    QCOMPARE(input_shown, std::string("ABC123\r"));
    QCOMPARE(output, std::string("ABC123."));
    QCOMPARE(runs_after_second, uint64_t(2));
    QCOMPARE(second_input, std::string("XYZ"));
    QVERIFY(!b.w->live().IsOpen());  // Cancel disconnected
    QCOMPARE(host_frames(sim), size_t(0));
  }

  void missingPortClosesTheDialog() {
    kv::test::SimProcess sim;  // COM7 only
    WindowBench b;
    QVERIFY(b.start());
    b.w->settings().live_input = 1;
    b.w->settings().com_port = 9;
    b.w->settings().baud = 115200;
    QVERIFY(b.open("m.ds2", "Sub Main\r\nEnd Sub\r\n"));
    b.w->Command(kCmdRun);
    QCOMPARE(b.host.boxes.size(), size_t(1));
    QCOMPARE(b.host.boxes[0].text, std::string("Failed to open COM9.(5)"));
    QCOMPARE(b.host.boxes[0].caption, std::string("Editor"));
    QCOMPARE(b.host.boxes[0].icon, BoxIcon::kError);
    QVERIFY(b.host.modals.empty());
    QVERIFY(!b.w->live().IsOpen());
  }

  void liveInputOffTouchesNoPort() {
    kv::test::SimProcess sim;
    WindowBench b;
    QVERIFY(b.start());
    b.w->settings().com_port = 7;
    b.w->settings().baud = 115200;
    QVERIFY(b.open("o.ds2", "Sub Main\r\nEnd Sub\r\n"));
    QString title;
    b.host.on_modal = [&](QDialog& d) {
      title = d.windowTitle();
      return 0;
    };
    b.w->Command(kCmdRun);
    QCOMPARE(title, QStringLiteral("Run Script"));
    QVERIFY(sim.frames().empty());  // not even the wake-up byte
  }
};

EDITOR_TEST_CLASS(LiveScanner)
#include "live_scanner_test.moc"
