// Engine comm settings (port, rate, data bits, parity, stop bits) and their
// INI file of "KEY=value" lines.
#pragma once
#include <platform/export.h>

// Narrow buffers of these exports have no size argument: they must hold
// kCommParamChars bytes (the longest text, "COM<int>:<int>,<int>,x,<int>", is
// well below that).
constexpr int kCommParamChars = 64;

// Reads the INI file into the engine comm state. On success fills `out` as
// GetCommParamString, sets the engine flag and returns 1; else 0. A refused
// value ends the read at once: earlier fields keep their new values and the
// refused field holds the refused value.
KV_EXPORT int SetEngineCommStateByINI(const char16_t* ini_path, char* out);
// Rewrites the INI file's BPS, DATABIT, PARITY and STOPBIT lines from the
// engine comm state; comments and MODULE, COMPORT and VERSION lines stay.
KV_EXPORT void SyncEngineCommStateWithINI(const char16_t* ini_path);
// Writes "COM%d:%d,%d,%c,%d" (port, rate, data bits, parity letter, stop
// bits); returns the characters written, 0 for a null buffer or a bad parity.
KV_EXPORT int GetCommParamString(char* out);
// 1 after a complete SetEngineCommStateByINI, else 0.
KV_EXPORT int IfEngine();
// Static text "Testing:%s BPS:%d" (testing port, search rate 115200).
KV_EXPORT const char16_t* GetTestingComPortInfo();
