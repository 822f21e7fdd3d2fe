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

constexpr bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

constexpr char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

template <size_t N>
bool equalsIgnoringCase(std::string_view text, const char (&word)[N]) {
    if (text.size() != N - 1) return false;
    for (size_t i = 0; i + 1 < N; ++i)
        if (lower(text[i]) != word[i]) return false;
    return true;
}

// An infinity or NaN word with its sign: false for anything else.
enum class Special { Infinity, NaN };
bool special(std::string_view token, bool& negative, Special& kind) {
    negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    if (token.empty() || isDigit(token[0]) || token[0] == '.') return false;  // the usual case, quickly
    if (equalsIgnoringCase(token, "nan")) {
        kind = Special::NaN;
        return true;
    }
    kind = Special::Infinity;
    return equalsIgnoringCase(token, "inf") || equalsIgnoringCase(token, "infinity");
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

// A decimal token ([+-] digits [. digits] [e [+-] digits], or with the
// digits after the point alone) to the nearest Float, as strtof or strtod
// would give it (infinities beyond the range, zeros and subnormals below it);
// false for any other text.
template <class Float>
bool decimal(std::string_view token, Float& value) {
    const char* begin = token.data();
    const char* const end = begin + token.size();
    const char* digits = begin < end && (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    if (digits == end || !(isDigit(*digits) || *digits == '.')) return false;  // no words, no second sign
    if (*begin == '+') ++begin;  // from_chars takes only '-'
    const std::from_chars_result result = std::from_chars(begin, end, value);
    if (result.ptr != end) return false;
    if (result.ec == std::errc()) return true;
    if (result.ec != std::errc::result_out_of_range) return false;
    value = parseWithC<Float>(token);
    return true;
}

// A decimal as a double first, then narrowed to a float (PCL's atof path).
bool throughDouble(std::string_view token, float& value) {
    double wide = 0.0;
    if (!decimal(token, wide)) return false;
    value = static_cast<float>(wide);
    return true;
}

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

// An integer token ([+-] digits) within [minimum, maximum]; more than 20
// significant digits are out of every range.
bool integerInRange(std::string_view token, __int128 minimum, __int128 maximum, __int128& value) {
    size_t at = 0;
    const bool negative = !token.empty() && token[0] == '-';
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) at = 1;
    if (at == token.size()) return false;
    while (at + 1 < token.size() && token[at] == '0') ++at;
    if (token.size() - at > 20) return false;
    __int128 magnitude = 0;
    for (; at < token.size(); ++at) {
        if (!isDigit(token[at])) return false;
        magnitude = magnitude * 10 + (token[at] - '0');
    }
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
    Float value = 0;
    bool negative = false;
    Special kind = Special::NaN;
    if (equalsIgnoringCase(token, "nan")) {  // neither the stream nor atof
        value = std::numeric_limits<Float>::quiet_NaN();
        store(value, out);
        return true;
    }
    if (special(token, negative, kind)) {
        value = kind == Special::NaN ? signedNaN<Float>(negative) : infinity<Float>(negative);
    } else if constexpr (sizeof(Float) == sizeof(float)) {
        // The stream's nearest float where it succeeds (not beyond the
        // range), atof's double narrowed otherwise.
        if (!(first ? decimal(token, value) : throughDouble(token, value))) return false;
        if (std::isinf(value) && !throughDouble(token, value)) return false;
    } else if (!decimal(token, value)) {
        return false;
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
    Special kind = Special::NaN;
    if (special(token, negative, kind)) {
        value = kind == Special::NaN ? signedNaN<float>(negative) : infinity<float>(negative);
        return true;
    }
    if (!decimal(token, value)) return false;
    if (std::isinf(value)) value = std::numeric_limits<float>::quiet_NaN();  // PCL's value of a failed cast
    return true;
}

bool readPlyByte(std::string_view token, uint8_t& value) {
    __int128 number = 0;
    if (token.empty() || token[0] == '-' || !integerInRange(token, 0, 255, number)) return false;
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
