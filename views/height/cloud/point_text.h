#pragma once
// The numbers of ASCII PCD and PLY bodies, read to the very values PCL's
// readers made of them, so that a file reads alike whoever parses it.
// Internal to the library; free of PCL.
//
// A number is a decimal ([+-] digits [. digits] [e [+-] digits], or with the
// digits after the point alone), or, for floating-point values, an infinity
// or NaN ([+-] "inf", "infinity", "nan" in any case). Anything else (words,
// hexadecimal, "1e", an integer outside its field's type, a fraction or NaN
// for an integer field) is no number: PCL read such text as 0 or as a part
// of it, and the file is refused instead.
#include <cstdint>
#include <string_view>

namespace kx::common::text {

// One value of a PCD field of type 'I', 'U' or 'F' and its size in bytes,
// stored at `out` in the host's byte order. PCL's PCD reader parsed the
// body's first value (in file order, "nan" and padding fields aside) with a
// stream, to the nearest float, and every later one through a double: the
// caller keeps `first` true until a value has been read.
bool readPcdValue(std::string_view token, char type, uint32_t size, bool& first, uint8_t* out);

// Values of PLY properties as PCL's PLY parser read them: a float to the
// nearest float ("nan" and infinities with their sign, a number beyond the
// float range as NaN), an unsigned byte 0 to 255, an int.
bool readPlyFloat(std::string_view token, float& value);
bool readPlyByte(std::string_view token, uint8_t& value);
bool readPlyInt(std::string_view token, int32_t& value);

}  // namespace kx::common::text
