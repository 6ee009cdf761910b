// Plain exports of the text and byte-string parameters: named byte strings,
// the Bluetooth name and PIN, the record suffixes, the data-formatting image
// and the batch-rule area. They sit on the image access of parameter_image.h,
// which does not depend on them.
#pragma once
#include <cstdint>

#include <platform/export.h>

// ---- named byte strings ------------------------------------------------------------
// Address of the named parameter in the ParameterImage; NULL when absent.
KV_EXPORT uint8_t* get_chars(const char16_t* name);
// Copies length bytes (zeros when data is NULL) to the named parameter. 0;
// 2 when the parameter is absent; 19 for a negative length or one that would
// pass the end of the image (nothing written).
KV_EXPORT int32_t put_chars(const char16_t* name, const uint8_t* data, int32_t length);

// ---- whole images and areas ---------------------------------------------------------
KV_EXPORT uint8_t* get_Ferroquill();
// 19 for NULL data or a length outside 1..4096; else fills the image with
// 0xFF, copies and returns 0.
KV_EXPORT int32_t put_Ferroquill(const uint8_t* data, int32_t length);
KV_EXPORT uint8_t* get_BatchRule();
// 19 for NULL data or a length outside 1..256; else as put_Ferroquill.
KV_EXPORT int32_t put_BatchRule(const uint8_t* data, int32_t length);

// ---- text and byte-string parameters -----------------------------------------------
KV_EXPORT char* get_eBTDevName();
KV_EXPORT int32_t put_eBTDevName(const char* name);
// The 8 PIN bytes. The PIN is part of every image and .conf file; the engine
// never writes it to a log.
KV_EXPORT uint8_t* get_eBTPINCode();
KV_EXPORT int32_t put_eBTPINCode(const uint8_t* pin);
KV_EXPORT int32_t get_eRecordSuffixUsrDefValue();
KV_EXPORT int32_t put_eRecordSuffixUsrDefValue(int32_t value);
KV_EXPORT int32_t get_eSeriRecordSuffix();
KV_EXPORT int32_t put_eSeriRecordSuffix(int32_t choice);
KV_EXPORT int32_t get_eKBRecordSuffix();
KV_EXPORT int32_t put_eKBRecordSuffix(int32_t choice);
