#pragma once
// The harnesses' input as a file: the readers under test take a path, so each input is written
// to an anonymous memory file that is named through /proc.
#include <QString>
#include <cstddef>
#include <cstdint>

namespace kvfuzz {

// The path of a file that holds exactly data[0..size); valid until the next call.
QString AsFile(const uint8_t* data, size_t size);

}  // namespace kvfuzz
