#pragma once
// One fuzz input through one reader of outside input. The first byte chooses the reader
// (mzML, or one of our own file formats); the rest is the file's content.

#include <cstddef>
#include <cstdint>

namespace mvfuzz {

// The readers, in the order of the first byte (modulo their count).
enum Reader { kMzml, kGzipMzml, kKvr, kSequence, kResult, kMethod, kCalibration, kReaderCount };

// The file name extension each reader is given its input under.
const char* Extension(int reader);

}  // namespace mvfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
