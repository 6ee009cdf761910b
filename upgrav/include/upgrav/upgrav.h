// The upgrade library's exports ("Upgrav.dll" / libUpgrav.so), plain C names.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Sends a firmware package (.pkg, .bin), a script package (.scp) or another
// file (path in the system code page) on the port set by setcom. 0 when the
// scanner accepted the whole transfer; -1 no path, -2 no port or no Get ID
// reply, -3 vendor, -4 model, -5 OS version, -6 firmware version, -7 file
// refused in the transfer stage or the transfer failed.
int start_upgrade(const char* path);
// Keeps "\\.\COMn" for later calls; returns its length.
int setcom(int n);
// 1 when a second-generation scanner answers, 0 when not, -2 without port.
int CheckIf2D(void);
int get_upg_progress(void);
int set_upg_progress(int value);
void reset_upg_progress(void);
extern int nUpgrav;

#ifdef __cplusplus
}
#endif
