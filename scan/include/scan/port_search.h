// Finding a scanner on a port and the engine's device blocks that only need
// the connection (scan's second-generation layer, except WaitForComChange and
// PortPresent, which are the core's). Exports are in plain_api.h.
#pragma once
#include <cstdint>
#include <string>

namespace kv::scan {

// Identity read ("SYSINF"): identification texts 0, 1, 3 (and 4, the
// configuration code) into the scanner identity, then internal block 1
// (2048 bytes) into the device block buffer. Returns `size`, or -1.
int ReadIdentityBlock(int size);
// Runs the action of "SYSSND" (Beeping with the device block buffer),
// "SYSLED" (trigger on/off from its second byte) or "UPGRAD" (upgrade mode);
// 0 for any name.
int DeviceBlockAction(const char* name, int size);
// 17 without a connection or when the identity cannot be read (the
// connection is closed), 2 after leaving host link for a module the map does
// not allow, else 0.
int CheckConnectedScanner();

// SearchCOMW of the protocol library on `port_text`, keeping why the port
// could not be used (port_failure, GetPortErrorText).
int32_t OpenScannerPort(const std::u16string& port_text);

// The search thread's body (SearchComPort starts it): opens `port_name` at
// 115200 and leaves either a ready connection or plain error 2 or 17.
void RunPortSearch(std::u16string port_name, int flag);
// SearchComPort's part in scan: marks the connection not ready and starts
// RunPortSearch on its own thread.
void StartPortSearch(std::u16string port_name, int flag);

// Reopens the stored port text after an upgrade (no identification);
// 0, or 17 when it cannot be opened. The ready marker is not changed.
int ReopenAfterUpgrade();

// USB virtual COM port recovery. The port list is the platform's.
// Waits up to `ms` for a change of the port list; 0 on a change, 258 on a
// time-out. Sets g_bComChange (1 on a change).
int WaitForComChange(uint32_t ms);
// 1 when the port list holds `port_name` (any case), else 0.
int PortPresent(const std::u16string& port_name);
// Waits for the stored port to come back, then reopens it into the global
// connection (three attempts). 0, or 17.
int UsbCom();
// While no search finished: waits for the stored port to go and come back,
// reopens it and, on success, calls `start_upgrade` with `package_path`;
// a failure becomes the plain error. Returns 1.
int WaitUsbPortThenUpgrade(const char16_t* package_path, void (*start_upgrade)(const char16_t*));

}  // namespace kv::scan
