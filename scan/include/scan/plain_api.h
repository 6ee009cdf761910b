// scan's plain exports for the connection, port search, device tests, ports
// and progress. Plain C names, no connection handle: they all work on the one
// global connection (see plain_state.h).
#pragma once
#include <cstdint>

#include <platform/export.h>

// EnumSerialPort's output has no size argument: it must hold kEnumPortChars
// UTF-16 units ("COMn" and its end zero fit with room to spare).
constexpr int kEnumPortChars = 32;
// Product id of the scanners' USB virtual COM port. The vendor id is the
// setting KESTRAVON_USB_VENDOR_ID (hexadecimal).
constexpr uint16_t kUsbProductId = 0x3600;

namespace kv::scan {
uint16_t usb_vendor_id();
}

// Port search and connection.
// Starts the search thread on `port_name` (e.g. u"COM3"; null = empty) and
// returns 0 at once; `flag` 1 when the caller prepares a firmware upgrade.
// Poll IsConneted (1: found) and GetError (2 or 17: failed).
KV_EXPORT int SearchComPort(const char16_t* port_name, int flag);
// Why the port the library last tried to open could not be opened, in words
// for the user: copies what fits into `out` (terminated) and answers the
// whole text's length; 0 when the last open succeeded or a search started
// since.
KV_EXPORT int GetPortErrorText(char16_t* out, int capacity);
KV_EXPORT int IsConneted();
KV_EXPORT int IfDirectUpgMode();
// Leaves host link and closes the connection; the ResultCode of Disconnect.
KV_EXPORT int ExitHostLinkMode();
// Closes the connection without leaving host link.
KV_EXPORT int DisConnectWithoutExitHostlink();
// Does nothing in scan (returns 0).
KV_EXPORT int ActiveHostLinkMode();
// The error code of the last NAK on the global connection.
KV_EXPORT int GetNakLastErr();

// Device tests. `tones` is hexadecimal text, two characters a tone byte.
KV_EXPORT int SoundBuzzer(const char* tones, int count);
KV_EXPORT int SplashLight(int code, int count);

// Ports. Engine services shared with the first-generation library, not
// exported by libscan.so.
extern "C" int EnumSerialPort(int index, char16_t* out);
extern "C" int IsUsbCommPort(const char16_t* port_name);

// Progress.
KV_EXPORT int GetUploadProgress();
KV_EXPORT void ResetUploadProgress();
// Checks a firmware file (.bin, .pkg) or a script package (.scp) and starts
// its upgrade; the result comes through GetError and GetUpgradeProgress.
KV_EXPORT int Upgrade(const char16_t* path);
KV_EXPORT int GetUpgradeProgress();
KV_EXPORT int ResetUpgradeProgress();
