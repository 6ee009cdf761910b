// Image capture mode (tool build only): the scanner announces each picture
// its camera captured; the caller waits for notices, asks for the picture and
// gets it assembled from the scanner's data packets.
#pragma once
#include <stdint.h>

#include "protocol/types.h"

#if !KV_SCAN_BUILD

// Capture parameters, checked and sent unchanged.
struct ImageModeParams {
  uint8_t p0;      // 0 or 1
  uint8_t p1;      // 0..3
  uint8_t p2;      // 0 or 1
  uint8_t p3;      // 0 or 1
  uint16_t value;  // 2..22
};

// Called on the image notify thread for every capture notice.
typedef void (*ImageCallback)(HConnect connection, uint32_t user);

// Largest picture accepted from the scanner; a longer announcement is discarded.
#define KV_MAX_CAPTURED_IMAGE (32u * 1024u * 1024u)

// Switches image mode on. `window` (a message target, 0 or -1 for none)
// receives WM_IMAGE_READY (0x412) with wparam the handle and lparam `user`;
// `callback` (may be null) is called with the handle and `user`.
KV_PROTO_API int32_t EnterImageMode(HConnect h, const ImageModeParams* params, intptr_t window, uint32_t user,
                                    ImageCallback callback);
// Ends image mode here, then tells the scanner (sent even when it was off).
KV_PROTO_API int32_t ExitImageMode(HConnect h);
// Waits for a capture notice; 0 = without limit. 0, 2 (never entered), 7, 13.
KV_PROTO_API int32_t WaitForImage(HConnect h, uint32_t timeout_ms);
// Requests the last captured picture and waits up to 5 s for it. The bytes
// stay the connection's, valid until the next call, the end of image mode or
// the closing of the connection. 0, 2, 5, 7, 13, 14 (discarded).
KV_PROTO_API int32_t GetCapturedImage(HConnect h, const uint8_t** image, uint32_t* length);
// Exchanges one 16-byte block. `*count` holds the capacity (at least 16) and
// receives the reply bytes copied; a reply longer than the capacity is cut
// there and gives 3.
KV_PROTO_API int32_t PakEsc(HConnect h, const uint8_t* data, uint32_t data_count, uint8_t* reply,
                            uint32_t* count);

#endif
