// Which ports belong to the maker's USB hardware. A U2C port (the maker's
// USB-serial driver) is a COMn whose USB ids are the maker's vendor
// (KESTRAVON_USB_VENDOR_ID) with product 3600, 3800, 5600 or 5800.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::scanvira {

constexpr size_t kMaxU2cPorts = 256;
constexpr uint16_t kU2cProducts[4] = {0x3600, 0x3800, 0x5600, 0x5800};

// Rebuilds the list of U2C port numbers (at most kMaxU2cPorts).
void ListU2cPorts();
// The list as the last rebuild left it.
size_t U2cPortCount();
int U2cPortAt(size_t index);
// Appends a port number; false when the list is full.
bool AddU2cPort(int number);

// 1 when the port's number is in a freshly rebuilt U2C list, else 0.
int IsU2cPort(const char16_t* port_name);
// 1 for a U2C port; otherwise the engine's answer for the scanner's own USB
// virtual COM port: 1, 0, or -1 when the port list changed meanwhile (ask
// again).
int IsUsbCommPort(const char16_t* port_name);

}  // namespace kv::scanvira
