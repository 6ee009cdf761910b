// The handle-based functions libscan.so exports so far, one KV_BUILT(name)
// a line. Each one's declaration must be reachable through protocol/kestravon.h.
// Extend this list as functions are built.

// Connections and handles
KV_BUILT(SearchCOMW)
KV_BUILT(SearchCOMA)
KV_BUILT(ConnectionHandshaking)
KV_BUILT(SetSearchComWithoutCheckScanner)
KV_BUILT(Disconnect)
KV_BUILT(SetCommOption)
KV_BUILT(GetLastErrorCode)
KV_BUILT(KVN_GetLibVersion)
KV_BUILT(GetHCOMFromHConnect)
KV_BUILT(IfConnected)
KV_BUILT(SetCurrentCommSpeed)
KV_BUILT(SetCurrentCommState)
KV_BUILT(SetWakeupCallback)
KV_BUILT(WakeupScanEngine)
// Serial transport
KV_BUILT(SendData)
KV_BUILT(EnableLowEndTunnel)
KV_BUILT(ReadDataChar)
KV_BUILT(ClearCommBuffer)
// Output and Bluetooth settings
KV_BUILT(GetConnectedScannerMAC)
