// ResultCode values returned by the handle-based API.
#pragma once

enum KvResultCode : int {
  KV_OK = 0,
  KV_ERR_NO_DEVICE = 1,       // the port opened but the device did not identify itself (open calls)
  KV_ERR_ARGUMENT = 2,        // invalid argument, or a port text not beginning with "COM"
  KV_ERR_TOO_LONG = 3,        // a message, frame or image does not fit its work buffer
  KV_ERR_FAILED = 5,          // port cannot be opened, no free slot, port closed, failed transaction
  KV_ERR_NAK = 6,             // the device answered with DTH_NAK
  KV_ERR_TIMEOUT = 7,         // no reply within the time-out
  KV_ERR_BAD_REPLY = 8,       // a reply lacked the items or values expected
  KV_ERR_NOT_AVAILABLE = 9,   // not available on this model; image type or size refused
  KV_ERR_INVALID_HANDLE = 10, // invalid handle (global last error only)
  KV_ERR_NO_FILE = 11,        // a terminal-message element or image file is missing
  KV_ERR_CONVERT = 12,        // an image cannot be converted
  KV_ERR_NO_IMAGE_MODE = 13,  // image mode is not active
  KV_ERR_NO_IMAGE = 14,       // no image was captured
};
