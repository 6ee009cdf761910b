// The engine's 4096-byte images and the plain exports that read and change
// parameters in them.
//
// Images (held by the library state in force, library_state.h; the
// process's own state keeps them in static storage, zero at load):
//   ParameterImage      the scanner's parameter block ("SYSPRM")
//   FormattingImage     the data-formatting rules ("FERQIL"); 0xFF = empty
//   DefaultImage        defaults of the selected configuration
//   ScannerDefaultCopy  the scanner's own default block, as last read
//   ScannerParamCopy    the scanner's parameter block read before a write
// The DeviceBlockBuffer is device_block_buffer() of plain_state.h.
//
// A parameter index becomes a byte offset through the offset list of the
// selected configuration. An offset of -1 (the version lacks the parameter),
// an index outside the list, or no selection at all make the parameter
// absent: readers give 0 and writers change nothing. Every copy is bounded by
// the image or area it writes.
//
// No locks: the caller changes images only between device operations, and the
// transfer workers own them while they run.
//
// For the transfer workers: the images below, device_block_buffer()
// (plain_state.h), KeepScannerValues, SetImageChecksum, ApplyBuzzerVolume,
// GetMask (the export), CurrentOutputInterface / StoreOutputInterface
// (converters.h) and ReadConfHeader / ReadConfFile (conf_file.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <platform/export.h>

#include "scan/plain_state.h"

namespace kv::scan {

inline constexpr size_t kImageSize = 4096;
inline constexpr size_t kBatchRuleOffset = 0x600;  // BatchRuleArea, 256 bytes
inline constexpr size_t kBatchRuleSize = 256;
inline constexpr size_t kLayoutOffset = 0x680;     // KeyboardLayoutTable, 128 bytes
inline constexpr size_t kLayoutSize = 128;
inline constexpr size_t kChecksumOffset = 0x6FE;   // image checksum, little-endian
inline constexpr size_t kBtNameSize = 32;
inline constexpr size_t kBtPinSize = 8;

uint8_t* parameter_image();
uint8_t* formatting_image();
uint8_t* default_image();
uint8_t* scanner_default_copy();
uint8_t* scanner_param_copy();

// Byte offset of a parameter index in the images, or -1 when absent.
int param_offset(int index);
// Parameter index of a narrow name, or -1 when the map never registered it
// (registers nothing).
int param_index_named(std::string_view name);
// param_offset(param_index_named(name)).
int param_offset_named(std::string_view name);
// Address of `width` bytes at `offset` of the ParameterImage, or nullptr when
// the bytes do not lie wholly inside it.
uint8_t* image_bytes(int offset, size_t width = 1);

// Index of a UTF-16 parameter name: converted to the system code page (at
// most 63 bytes) and looked up; a name the map never registered gives 0.
int32_t ParamIndexByName(const char16_t* name);

// The generated Bluetooth device name: the selected module name after its
// last blank, "-", then the BTLocalAddr bytes at offset + 1 and offset as
// hexadecimal ("A334-AB12"). One static buffer, overwritten by each call.
const char* MakeDefaultBtName();

// For each setting cell with the keep flag (up to the first empty caption),
// copies its bytes from the ScannerParamCopy into `block` (a block about to
// be written, 4096 bytes or more): one byte for a "COMBOX" cell, else the
// number at the start of its options. Returns 1. Used by the download
// worker before it writes "SYSPRM".
int KeepScannerValues(uint8_t* block = device_block_buffer());
// Keep flags of the Bluetooth PIN cell (low byte) and device-name cell (high
// byte; the generation's name parameter); 0xFF where the map has no such cell.
uint16_t GetBtKeepFlags();
void SetBtKeepFlags(uint16_t flags);

// 1 when the width bytes at off equal those of the DefaultImage (bytes past
// the image end are not compared; an absent parameter counts as default).
int32_t SameAsDefault(int off, int32_t width);

// The mask of GetMask: each generation names its Bluetooth device-name
// parameter, how many bytes of it to mark and whether it differs from its
// default. 0 and mask untouched without a selection; 0 and a zero mask when
// skip is non-zero; else the highest cell-parameter offset. Nothing is
// written at or past mask[size].
struct MaskBtName {
  const char* param;
  size_t width;
  bool changed;
};
int32_t BuildParameterMask(uint8_t* mask, int32_t size, int32_t skip, const MaskBtName& bt_name);

// set_Layout: the first 128 bytes of a file become the KeyboardLayoutTable:
// 0, 4 (no path or no file) or 5 (short file).
int32_t LoadLayoutFile(const char16_t* path);
// Fills an area with 0xFF and copies length bytes into it: 0, or 19 for NULL
// data or a length outside 1..area_size (put_Ferroquill, put_BatchRule).
int32_t FillArea(uint8_t* area, size_t area_size, const uint8_t* data, int32_t length);

// Stores the 16-bit sum of the first n bytes of `image` (a 4096-byte image),
// taken with bytes 0x6FE and 0x6FF set to 0xFF, little-endian at 0x6FE.
// n is cut to 4096.
void SetImageChecksum(uint8_t* image, size_t n);

// Sends the eBuzzerVolume byte with SetBuzzerVolume on the global connection;
// the ResultCode (scan's second-generation layer).
int32_t ApplyBuzzerVolume();

// Serial settings derived from the image's Baudrate and UARTDataFormat bytes,
// stored into the engine comm settings (plain_state.h). Unused by the engine.
void ApplyCommSettingsFromImage();

}  // namespace kv::scan

// ---- generic access -----------------------------------------------------------
// List index of a parameter (low 16 bits of index); 0 for an index at or
// above ParamCount, an absent parameter, or a value outside its range.
KV_EXPORT int32_t get_ConfigParam(int32_t index);
// Stores a list index (low 8 bits of value) through the parameter's
// converter. 0 for an index at or above ParamCount (nothing changes); 19 when
// the value is outside the range; 2 when the parameter is absent in the
// selected version; else the converter's result.
KV_EXPORT int32_t put_ConfigParam(int32_t index, int32_t value);
// Signed big-endian 16-bit value; 0 when absent or outside the range.
KV_EXPORT int32_t Get2ByteParam(int32_t index);
KV_EXPORT int32_t Put2ByteParam(int32_t index, int32_t value);
KV_EXPORT int32_t get_UsrDefValue(int32_t index);
// 19 for a value below 0 or above 99; 2 when absent; else stores value + 128.
KV_EXPORT int32_t put_UsrDefValue(int32_t value, int32_t index);

// ---- defaults -----------------------------------------------------------------
KV_EXPORT int32_t IfDefaultValue(int32_t index, int32_t width);
KV_EXPORT int32_t IfDefaultValueByName(const char16_t* name, int32_t width);
// Address in the DefaultImage; (uint8_t*)-1 for an index at or above
// ParamCount; NULL when the parameter is absent.
KV_EXPORT uint8_t* GetDefaultValue(int32_t index);
KV_EXPORT uint8_t* GetDefaultBuffer();
// The ScannerDefaultCopy, or NULL while its first 256 bytes are all zero.
KV_EXPORT uint8_t* GetDefaultParam();
KV_EXPORT uint8_t* GetCurrentParamBuffer();

// ---- whole images and areas ------------------------------------------------------
// (the data-formatting image and the batch-rule area: text_params.h)
// The first 128 bytes of a file become the KeyboardLayoutTable: 0, 4 (no
// path or no file) or 5 (short file).
KV_EXPORT int32_t set_Layout(const char16_t* path);
KV_EXPORT uint8_t* GetProfileBuffer();
KV_EXPORT uint8_t* GetFormBuffer();

// ---- mode, device and configuration information ------------------------------------
KV_EXPORT int32_t IfHandHeldMode();
KV_EXPORT int32_t SetBuzzerValue(int32_t volume);
// SetDateTime on the global connection; its ResultCode.
KV_EXPORT int32_t KVNSetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour,
                                 int32_t minute, int32_t second);
// Address of the selected configuration record: family name (char[48]),
// module name (char[48]), version name (char[48]), code (byte[2]) at 144.
// Refreshed from the selection by each call of GetNulvo, GetConfigCodeBuf and
// GetConfigCodeTxt.
KV_EXPORT char* GetNulvo();
KV_EXPORT uint8_t* GetConfigCodeBuf();
// "A3.05" for the code {3, 5}; "" when the second byte is 0. Static buffer.
KV_EXPORT const char* GetConfigCodeTxt();
// Marks the configured bytes of the ParameterImage in mask (size bytes) and
// returns the highest cell-parameter offset. 0 and mask untouched without a
// selection; 0 and a zero mask when skip is non-zero. Nothing is written at
// or past mask[size].
KV_EXPORT int32_t GetMask(uint8_t* mask, int32_t size, int32_t skip);
