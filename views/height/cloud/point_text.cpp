#include "views/height/cloud/point_text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

namespace kx::common::text {
namespace {

enum class Kind { None, Integer, Decimal, Infinity, NaN };

bool equalsIgnoringCase(std::string_view text, const char* lower) {
    const size_t length = std::strlen(lower);
    if (text.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        const char ch = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (ch != lower[i]) return false;
    }
    return true;
}

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// What a token is, and whether it carries a minus sign.
Kind classify(std::string_view token, bool& negative) {
    size_t at = 0;
    negative = false;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) negative = token[at++] == '-';
    const std::string_view rest = token.substr(at);
    if (equalsIgnoringCase(rest, "inf") || equalsIgnoringCase(rest, "infinity")) return Kind::Infinity;
    if (equalsIgnoringCase(rest, "nan")) return Kind::NaN;
    size_t digits = 0;
    while (at < token.size() && isDigit(token[at])) ++at, ++digits;
    bool integer = true;
    if (at < token.size() && token[at] == '.') {
        integer = false;
        ++at;
        while (at < token.size() && isDigit(token[at])) ++at, ++digits;
    }
    if (digits == 0) return Kind::None;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        integer = false;
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
        size_t exponentDigits = 0;
        while (at < token.size() && isDigit(token[at])) ++at, ++exponentDigits;
        if (exponentDigits == 0) return Kind::None;
    }
    if (at != token.size()) return Kind::None;
    return integer ? Kind::Integer : Kind::Decimal;
}

// C's strtod and strtof in the "C" locale, for the few numbers from_chars
// leaves to them (beyond the range, or below it).
locale_t cLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

template <class Float>
Float parseWithC(std::string_view token) {
    const std::string text(token);
    if constexpr (sizeof(Float) == sizeof(float))
        return ::strtof_l(text.c_str(), nullptr, cLocale());
    else
        return ::strtod_l(text.c_str(), nullptr, cLocale());
}

// A decimal token to the nearest Float, as strtof or strtod would give it
// (infinities beyond the range, zeros and subnormals below it).
template <class Float>
Float nearest(std::string_view token) {
    const char* begin = token.data();
    const char* end = begin + token.size();
    if (begin < end && *begin == '+') ++begin;  // from_chars takes only '-'
    Float value = 0;
    const std::from_chars_result result = std::from_chars(begin, end, value);
    if (result.ec == std::errc() && result.ptr == end) return value;
    return parseWithC<Float>(token);
}

// A float as a double first, then narrowed (PCL's atof path).
float throughDouble(std::string_view token) { return static_cast<float>(nearest<double>(token)); }

template <class Value>
void store(Value value, uint8_t* out) {
    std::memcpy(out, &value, sizeof value);
}

template <class Float>
Float signedNaN(bool negative) {
    const Float nan = std::numeric_limits<Float>::quiet_NaN();
    return negative ? -nan : nan;
}

template <class Float>
Float infinity(bool negative) {
    const Float inf = std::numeric_limits<Float>::infinity();
    return negative ? -inf : inf;
}

// An integer token within [minimum, maximum]; at most 20 significant digits
// fit, more are out of every range.
bool integerInRange(std::string_view token, __int128 minimum, __int128 maximum, __int128& value) {
    bool negative = false;
    if (classify(token, negative) != Kind::Integer) return false;
    size_t at = token[0] == '+' || token[0] == '-' ? 1 : 0;
    while (at + 1 < token.size() && token[at] == '0') ++at;
    if (token.size() - at > 20) return false;
    __int128 magnitude = 0;
    for (; at < token.size(); ++at) magnitude = magnitude * 10 + (token[at] - '0');
    value = negative ? -magnitude : magnitude;
    return value >= minimum && value <= maximum;
}

template <class Integer>
bool readInteger(std::string_view token, bool& first, uint8_t* out) {
    __int128 value = 0;
    if (!integerInRange(token, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max(), value))
        return false;
    Integer integer = static_cast<Integer>(value);
    if (!first && sizeof(Integer) == 8) {
        // Through a double, as PCL's atof path: 64-bit values lose their low
        // digits, and one the double rounds out of the type has no value.
        const double rounded = static_cast<double>(integer);
        const double limit = std::numeric_limits<Integer>::is_signed ? 9223372036854775808.0 : 18446744073709551616.0;
        if (!(rounded < limit)) return false;
        integer = static_cast<Integer>(rounded);
    }
    first = false;
    store(integer, out);
    return true;
}

template <class Float>
bool readFloating(std::string_view token, bool& first, uint8_t* out) {
    if (equalsIgnoringCase(token, "nan")) {  // neither the stream nor atof
        store(std::numeric_limits<Float>::quiet_NaN(), out);
        return true;
    }
    bool negative = false;
    Float value = 0;
    switch (classify(token, negative)) {
        case Kind::None: return false;
        case Kind::Infinity: value = infinity<Float>(negative); break;
        case Kind::NaN: value = signedNaN<Float>(negative); break;
        case Kind::Integer:
        case Kind::Decimal:
            if constexpr (sizeof(Float) == sizeof(float)) {
                // The stream's nearest float, where it succeeds (not beyond
                // the range); atof's double narrowed otherwise.
                value = first ? nearest<float>(token) : throughDouble(token);
                if (std::isinf(value)) value = throughDouble(token);
            } else {
                value = nearest<double>(token);
            }
            break;
    }
    first = false;
    store(value, out);
    return true;
}

}  // namespace

bool readPcdValue(std::string_view token, char type, uint32_t size, bool& first, uint8_t* out) {
    if (type == 'F') {
        if (size == 4) return readFloating<float>(token, first, out);
        if (size == 8) return readFloating<double>(token, first, out);
        return false;
    }
    const bool isSigned = type == 'I';
    if (!isSigned && type != 'U') return false;
    switch (size) {
        case 1: return isSigned ? readInteger<int8_t>(token, first, out) : readInteger<uint8_t>(token, first, out);
        case 2: return isSigned ? readInteger<int16_t>(token, first, out) : readInteger<uint16_t>(token, first, out);
        case 4: return isSigned ? readInteger<int32_t>(token, first, out) : readInteger<uint32_t>(token, first, out);
        case 8: return isSigned ? readInteger<int64_t>(token, first, out) : readInteger<uint64_t>(token, first, out);
        default: return false;
    }
}

bool readPlyFloat(std::string_view token, float& value) {
    bool negative = false;
    switch (classify(token, negative)) {
        case Kind::None: return false;
        case Kind::Infinity: value = infinity<float>(negative); return true;
        case Kind::NaN: value = signedNaN<float>(negative); return true;
        case Kind::Integer:
        case Kind::Decimal:
            value = nearest<float>(token);
            if (std::isinf(value)) value = std::numeric_limits<float>::quiet_NaN();  // PCL's value of a failed cast
            return true;
    }
    return false;
}

bool readPlyByte(std::string_view token, uint8_t& value) {
    __int128 number = 0;
    if (!integerInRange(token, 0, 255, number) || token[0] == '-') return false;
    value = static_cast<uint8_t>(number);
    return true;
}

bool readPlyInt(std::string_view token, int32_t& value) {
    __int128 number = 0;
    if (!integerInRange(token, INT32_MIN, INT32_MAX, number)) return false;
    value = static_cast<int32_t>(number);
    return true;
}

}  // namespace kx::common::text
