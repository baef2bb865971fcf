#pragma once
// One fuzz input through one reader of outside input. The first byte chooses the reader
// (mzML, or one of our own file formats); the rest is the file's content. Besides a
// crash or a sanitizer finding, an mzML input fails (aborts) when the file is read
// differently by the scanning thread and by decoding threads, or when it is refused as
// broken XML that an XML parser reads without error.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace mvfuzz {

// The readers, in the order of the first byte (modulo their count).
enum Reader { kMzml, kGzipMzml, kKvr, kSequence, kResult, kMethod, kCalibration, kReaderCount };

// The file name extension each reader is given its input under.
const char* Extension(int reader);

// The mzML checks above on the file at path, whose bytes are data.
void CheckMzml(const QString& path, const uint8_t* data, size_t size);

}  // namespace mvfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
