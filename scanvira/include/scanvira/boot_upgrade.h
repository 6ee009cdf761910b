// The boot-loader upgrade: Upgrade's checks hand a firmware file (.bin,
// .pkg) or a script package (.scp) to the upgrade thread, which finds the
// loader's prompt, learns its addresses, proves the firmware's identity,
// erases, sends the image and its sections with XMODEM, unpacks LZMA
// sections, and starts the new firmware. A USB virtual COM port goes away
// when the scanner restarts into its loader: a waiting thread sees it come
// back and reopens it first.
#pragma once
#include <cstdint>
#include <string>

namespace kv::scanvira {

// Firmware files shorter than this are refused.
constexpr int64_t kFirmwareMinBytes = 20480;
constexpr int kUpgradeFinished = 99999999;

// Steps 1 to 15 of an upgrade on the open port: 0 or the code (the port
// is closed on a failure).
int BootUpgrade(const std::string& path);
// Starts the new firmware: 0, 13 (wrong prompt), 15 (echo) or 16 (no prompt).
int BootGo();
// Copies the path and starts the upgrade thread on it (BootUpgrade, BootGo,
// the result for GetError, the configuration of the new firmware and the
// final progress; it removes the staged files when it ends); returns once
// the thread holds the exchange lock.
void StartUpgradeThread(const char16_t* path);

// Waits for the stored port to come back and reopens it at the last good
// rate (three tries): 0 or 17.
int UsbCom();
// Closes the port, waits 1000 ms and opens the stored port again at the
// last good rate: 0 or 17.
int ReopenAfterUpgrade();
// The waiting thread's body: for the stored port to vanish (at most 6000 ms)
// and come back, then the upgrade thread; a port that does not come back
// leaves 17 as the search result.
void WaitUsbPortThenUpgrade(const std::u16string& path);

}  // namespace kv::scanvira
