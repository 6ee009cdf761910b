// Scanvira's configuration transfers: reading the scanner's images, the
// upload and download workers, and writing a configuration.
#pragma once
#include <cstdint>

namespace kv::scanvira {

// "SYSDEF" into `destination` (4096 bytes, zeroed first; the reply's bytes,
// at most 4096, are copied): 17 without a port, else 16 whatever the read
// gave (the caller overwrites the result).
int ReadSysDef(uint8_t* destination);
// "SYSPRM" into the zeroed scanner copy, up to three tries 1 ms apart: 1 or 0.
int ReadScannerParams();
// 0, 16 or 17: "SYSPRM" into the ParameterImage and "FERQIL" into the
// FormattingImage.
int ReadConfigFromScanner();
// 0, 15, 16 or 17: the ParameterImage with the identity block and the kept
// scanner values, then the FormattingImage.
int WriteConfigToScanner();
void UploadWorker();
void DownloadWorker();

}  // namespace kv::scanvira
