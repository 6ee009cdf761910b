// Scanvira's connection: the search thread (openComPort), the connection
// marker, the identity read and the one exchange lock.
//
// Every operation on the port holds the exchange lock for its whole run (the
// search, the workers, the device actions, leaving host link), so exchanges
// never interleave. IsConneted, finding the lock held, answers from the
// connection marker alone.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace kv::scanvira {

constexpr int kRateFirst = 115200;
constexpr int kRateSecond = 57600;

// The number of the connected port, or -1. Connected means positive.
int ConnectionMarker();
void SetConnectionMarker(int marker);
bool Connected();
// The rate of the last successful connection (115200 at start).
int LastGoodRate();
void SetLastGoodRate(int rate);

using ExchangeLock = std::unique_lock<std::recursive_mutex>;
// Waits for the exchange lock.
ExchangeLock LockExchange();
// Takes the lock when it is free; the result owns nothing when it is held.
ExchangeLock TryLockExchange();
// Starts `body` on a thread of its own that holds the lock (which `body`
// may release); returns once that thread holds it, so that no other
// operation comes between the caller's exchanges and the thread's. The
// caller must not hold the lock.
void SpawnHoldingExchange(std::function<void(ExchangeLock&)> body);

// The custom-ID text: the map's family line, or the vendor pattern while it
// is empty.
std::string CustomIdText();
// The connected scanner's identity texts ("" before the first read).
std::string HardwareCode();
std::string HostText();
std::string FirmwareVersion();
// True when the connected scanner's configuration (its host text and
// firmware version) uses the host list `list_name`.
bool ConnectedUses(const char* list_name);
// True when the selected configuration uses the host list `list_name`.
bool SelectedUses(const char* list_name);

// Re-reads the identity: 0; 17 without a port or when the read fails (the
// port is then closed and the marker cleared); 2 when the custom-ID text
// does not hold the hardware code (host link is left).
int ReadSysInf();

// The search thread: finds a scanner (or its boot prompt with the upgrade
// flag) on `port_text`, or on every listed port when it is empty. Leaves the
// marker set, or the search result 2 or 17.
void openComPort(std::u16string port_text, int upgrade_flag);
// SearchComPort's part: starts openComPort on a thread of its own.
void StartSearch(std::u16string port_text, int upgrade_flag);

// Leaves host link and closes the port (also the export's body).
int LeaveHostLink();

}  // namespace kv::scanvira
