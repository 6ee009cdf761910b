// The scanner as a remote terminal: paging, indications, messages, lock and
// unlock, remote programming, host replies to data the scanner sent, and
// terminal messages with an embedded image.
//
// Texts travel as UTF-16. A record's code page says what its text is:
// 1200 means the text already is UTF-16 (little-endian) and `length` is its
// byte count; 0xFFFF means the system ANSI code page; any other number names
// a code page and the text is read up to its terminating zero (`length`
// must still be at most 504). A text must come to at most 251 UTF-16 units.
#pragma once
#include "protocol/types.h"

// Mode byte of the message forms: 0, 1 or 2; other values are refused.
// Indication A: flag 0 or 1, code 0, 1, 2, 3, 5, 8 or 10.
// Indication B: level 1..5, value 0..5.
// Message option: flag 0 or 1, code 0, 3, 5, 8 or 10, not both 0.

struct IndicationRecord {  // RemoteIndication
  uint8_t a_flag;
  uint8_t a_code;  // here also 4
  uint8_t b_level;
  uint8_t b_value;
};
#define KV_INDICATION_A 0x1u  // RemoteIndication mask: send indication A
#define KV_INDICATION_B 0x2u  // RemoteIndication mask: send indication B

struct RemoteMessageRecord {  // RemoteMessage
  uint16_t code_page;
  uint8_t mode;
  uint8_t message;  // 0..4
  uint8_t a_flag;
  uint8_t a_code;
  uint8_t b_level;
  uint8_t b_value;
  uint8_t option_code;
  uint8_t option_flag;
  uint16_t length;
  const void* text;
};

struct HostReplyRecord {  // HostAckEx, HostNakEx
  uint32_t value;
  uint16_t code_page;
  uint8_t mode;
  uint8_t message;  // 0..4
  uint8_t a_flag;
  uint8_t a_code;
  uint8_t b_level;
  uint8_t b_value;
  uint8_t option_code;
  uint8_t option_flag;
  uint16_t length;
  const void* text;  // the packed text must come to at most 502 bytes
};

struct RemoteTextRecord {  // RemoteLock, EnterRemoteProgrammingEx
  uint16_t code_page;
  uint8_t mode;
  uint8_t a_flag;
  uint8_t a_code;
  uint8_t b_level;
  uint8_t b_value;
  uint16_t length;
  const void* text;
};

struct RemoteExitRecord {  // ExitRemoteProgrammingEx
  uint16_t code_page;
  uint8_t mode;
  uint8_t a_flag;
  uint8_t a_code;
  uint8_t b_level;
  uint8_t b_value;
  uint8_t option_code;
  uint8_t option_flag;
  uint16_t length;
  const void* text;
};

// Each returns 0, 2 (argument refused, nothing sent), 5, 6, 7 or 10.
KV_PROTO_API int32_t Paging(HConnect h);
KV_PROTO_API int32_t RemoteIndication(HConnect h, const IndicationRecord* record, uint32_t mask);
KV_PROTO_API int32_t RemoteMessage(HConnect h, const RemoteMessageRecord* record);
KV_PROTO_API int32_t RemoteClear(HConnect h);
KV_PROTO_API int32_t RemoteLock(HConnect h, const RemoteTextRecord* record);
KV_PROTO_API int32_t RemoteUnlock(HConnect h);
KV_PROTO_API int32_t EnterRemoteProgramming(HConnect h);
KV_PROTO_API int32_t ExitRemoteProgramming(HConnect h);
KV_PROTO_API int32_t EnterRemoteProgrammingEx(HConnect h, const RemoteTextRecord* record);
KV_PROTO_API int32_t ExitRemoteProgrammingEx(HConnect h, const RemoteExitRecord* record);

// Host replies await no answer: 0 once queued, 5 when the port is closed.
KV_PROTO_API int32_t HostAck(HConnect h, uint32_t value);
KV_PROTO_API int32_t HostNak(HConnect h, uint32_t value);
KV_PROTO_API int32_t HostAckEx(HConnect h, const HostReplyRecord* record);
KV_PROTO_API int32_t HostNakEx(HConnect h, const HostReplyRecord* record);

// Sends one terminal message: UTF-16 markup (zero-terminated) of `length`
// bytes. The first image element <I W="w" H="h">path</I> is replaced by the
// picture at `path` (BMP, DIB, JPG, JPEG, JPE or JFIF) converted to an 8-bit
// bitmap of w x h. The message may come to 0x10000 bytes; no answer is awaited.
// 0 sent; 3 too long (nothing sent); 9, 11, 12 or the converter's 3: the image
// could not be converted and the markup went out unchanged; 5 port closed.
KV_PROTO_API int32_t SendSTermData(HConnect h, const char16_t* markup, uint32_t length);
