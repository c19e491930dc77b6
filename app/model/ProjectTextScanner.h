#pragma once

// A strict JSON scanner that reports what it reads to a handler, value by value, without
// building a document. It accepts exactly the texts the JSON library's parser accepts (a
// leading UTF-8 byte-order mark skipped; a NUL byte where a token may start ends the input, as
// in the library) and gives numbers the same kinds and values. A text it refuses raises the
// error the library's parser would raise, worked out from where the scan stopped
// (ProjectTextErrors.h): a broken text costs no second parse.
//
// Handler:
//   bool beginObject(), bool beginArray()   false: the handler does not want the contents,
//                                            which are then checked but not reported, and
//                                            neither is the end
//   bool wantsElementCount() const           asked after a wanted array begins: whether to
//                                            announce how many numbers it seems to hold
//   void expectElements(std::size_t)         that count, an upper bound for an array of numbers
//   void endObject(), void endArray()
//   void key(std::string_view)
//   bool wantsString() const                 whether the next string's content is needed
//   void string(std::string_view)            empty when its content was not needed
//   void boolean(bool), void null()
//   void integer(std::int64_t), void unsignedInteger(std::uint64_t), void floating(double)

#include "app/model/ProjectTextErrors.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvalund
{

template <typename Handler>
class ProjectTextScanner
{
public:
    ProjectTextScanner(std::string_view source, Handler& handler)
        : text(source),
          begin(reinterpret_cast<const unsigned char*>(source.data())),
          p(begin),
          end(begin + source.size()),
          h(handler)
    {
    }

    // Scans the whole text; a text that is no JSON raises the library's error.
    void run()
    {
        if (!scan())
            throwScanFailure(text, failure);
    }

private:
    bool scan()
    {
        if (p != end && *p == 0xEF)
        {
            if (end - p < 3 || p[1] != 0xBB || p[2] != 0xBF)
                return fail(ScanExpectation::byteOrderMark, p);
            p += 3;
        }

        enum class Next
        {
            value,
            key,
            afterValue
        };
        Next next = Next::value;
        for (;;)
        {
            switch (next)
            {
                case Next::value:
                {
                    skipSpace();
                    const unsigned char* const token = p;
                    switch (current())
                    {
                        case '{':
                            ++p;
                            open(true, skipping == 0 && h.beginObject());
                            skipSpace();
                            if (current() == '}')
                            {
                                ++p;
                                close();
                                next = Next::afterValue;
                            }
                            else
                                next = Next::key;
                            break;
                        case '[':
                        {
                            ++p;
                            const bool wanted = skipping == 0 && h.beginArray();
                            open(false, wanted);
                            if (wanted && h.wantsElementCount())
                                h.expectElements(numbersAhead());
                            skipSpace();
                            if (current() == ']')
                            {
                                ++p;
                                close();
                                next = Next::afterValue;
                            }
                            break;
                        }
                        case '"':
                        {
                            const bool keep = skipping == 0 && h.wantsString();
                            std::string_view s;
                            if (!scanString(keep, s))
                                return fail(ScanExpectation::value, token);
                            if (skipping == 0)
                                h.string(s);
                            next = Next::afterValue;
                            break;
                        }
                        case 't':
                            if (!literal("true", 4))
                                return fail(ScanExpectation::value, token);
                            if (skipping == 0)
                                h.boolean(true);
                            next = Next::afterValue;
                            break;
                        case 'f':
                            if (!literal("false", 5))
                                return fail(ScanExpectation::value, token);
                            if (skipping == 0)
                                h.boolean(false);
                            next = Next::afterValue;
                            break;
                        case 'n':
                            if (!literal("null", 4))
                                return fail(ScanExpectation::value, token);
                            if (skipping == 0)
                                h.null();
                            next = Next::afterValue;
                            break;
                        case '-':
                        case '0':
                        case '1':
                        case '2':
                        case '3':
                        case '4':
                        case '5':
                        case '6':
                        case '7':
                        case '8':
                        case '9':
                            if (!scanNumber())
                                return fail(ScanExpectation::value, token);
                            next = Next::afterValue;
                            break;
                        default: return fail(ScanExpectation::value, token);
                    }
                    break;
                }
                case Next::key:
                {
                    skipSpace();
                    const unsigned char* const token = p;
                    if (current() != '"')
                        return fail(ScanExpectation::objectKey, token);
                    std::string_view k;
                    if (!scanString(skipping == 0, k))
                        return fail(ScanExpectation::objectKey, token);
                    if (skipping == 0)
                        h.key(k);
                    skipSpace();
                    if (current() != ':')
                        return fail(ScanExpectation::objectSeparator, p);
                    ++p;
                    next = Next::value;
                    break;
                }
                case Next::afterValue:
                {
                    skipSpace();
                    if (depth == 0)
                        return current() == 0 || fail(ScanExpectation::endOfInput, p);
                    const int c = current();
                    const bool inObject = topIsObject();
                    if (c == ',')
                    {
                        ++p;
                        next = inObject ? Next::key : Next::value;
                    }
                    else if (c == (inObject ? '}' : ']'))
                    {
                        ++p;
                        close();
                    }
                    else
                        return fail(inObject ? ScanExpectation::objectContinues : ScanExpectation::arrayContinues, p);
                    break;
                }
            }
        }
    }

    bool fail(ScanExpectation expected, const unsigned char* token)
    {
        failure.expected = expected;
        failure.token = static_cast<std::size_t>(token - begin);
        failure.lastReset = static_cast<std::size_t>(lastReset - begin);
        return false;
    }

    // How many numbers the array just opened holds, counted ahead up to its first ']': runs of
    // the bytes a number is made of. Anything a recording cannot hold gives 0, and a text that
    // is no JSON can claim at most one number per two bytes.
    std::size_t numbersAhead() const
    {
        std::size_t count = 0;
        bool inNumber = false;
        for (const unsigned char* q = p; q != end; ++q)
        {
            const unsigned char c = *q;
            if (c == ']')
                return count;
            if (c == '[' || c == '{' || c == '"' || c == 0)
                return 0;
            const bool numeric = isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
            count += numeric && !inNumber;
            inNumber = numeric;
        }
        return 0;
    }

    // The byte at the read position, 0 at the end: the library ends its input at a NUL byte
    // wherever a token may start.
    int current() const { return p != end ? *p : 0; }

    void skipSpace()
    {
        while (p != end)
        {
            // Indentation comes in long runs of spaces: eight at a time.
            if (end - p >= 8)
            {
                std::uint64_t word;
                std::memcpy(&word, p, sizeof word);
                if (word == 0x2020202020202020u)
                {
                    p += 8;
                    continue;
                }
            }
            const unsigned char c = *p;
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++p;
        }
    }

    bool literal(const char* word, std::size_t length)
    {
        if (static_cast<std::size_t>(end - p) < length || std::memcmp(p, word, length) != 0)
            return false;
        p += length;
        return true;
    }

    // One bit per open container (1: object), so that deep nesting costs little.
    void open(bool object, bool wanted)
    {
        const std::size_t word = depth / 64;
        if (word == kinds.size())
            kinds.push_back(0);
        const std::uint64_t bit = std::uint64_t { 1 } << (depth % 64);
        kinds[word] = object ? (kinds[word] | bit) : (kinds[word] & ~bit);
        ++depth;
        if (skipping != 0 || !wanted)
            ++skipping;
    }

    void close()
    {
        const bool object = topIsObject();
        --depth;
        if (skipping != 0)
        {
            --skipping;
            return;
        }
        if (object)
            h.endObject();
        else
            h.endArray();
    }

    bool topIsObject() const
    {
        const std::size_t top = depth - 1;
        return (kinds[top / 64] >> (top % 64)) & 1u;
    }

    static bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

    void skipDigits()
    {
        while (p != end && isDigit(*p))
            ++p;
    }

    // The library's grammar; integers that fit are integers, the rest floating numbers.
    bool scanNumber()
    {
        lastReset = p;
        const char* const first = reinterpret_cast<const char*>(p);
        const bool negative = *p == '-';
        if (negative)
            ++p;
        if (p == end)
            return false;
        if (*p == '0')
            ++p;
        else if (isDigit(*p))
            skipDigits();
        else
            return false;
        bool integral = true;
        if (p != end && *p == '.')
        {
            integral = false;
            ++p;
            if (p == end || !isDigit(*p))
                return false;
            skipDigits();
        }
        if (p != end && (*p == 'e' || *p == 'E'))
        {
            integral = false;
            ++p;
            if (p != end && (*p == '+' || *p == '-'))
                ++p;
            if (p == end || !isDigit(*p))
                return false;
            skipDigits();
        }
        const char* const last = reinterpret_cast<const char*>(p);

        if (integral)
        {
            if (negative)
            {
                std::int64_t value = 0;
                const auto r = std::from_chars(first, last, value);
                if (r.ec == std::errc {} && r.ptr == last)
                {
                    if (skipping == 0)
                        h.integer(value);
                    return true;
                }
            }
            else
            {
                std::uint64_t value = 0;
                const auto r = std::from_chars(first, last, value);
                if (r.ec == std::errc {} && r.ptr == last)
                {
                    if (skipping == 0)
                        h.unsignedInteger(value);
                    return true;
                }
            }
            // Too large for an integer: read as a floating number, as the library does.
        }

        double value = 0.0;
        const auto r = std::from_chars(first, last, value);
        if (r.ec == std::errc::result_out_of_range)
        {
            // The library converts with the C library, which rounds a number too small for a
            // double to the nearest one it holds (0 or a subnormal); one too large fails.
            const std::string copy(first, last);
            value = std::strtod(copy.c_str(), nullptr);
        }
        else if (r.ec != std::errc {} || r.ptr != last)
            return false;
        if (!std::isfinite(value))
            return false;
        if (skipping == 0)
            h.floating(value);
        return true;
    }

    static int hexDigit(unsigned char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Four hex digits after "\u"; -1 when they are not there.
    int codeUnit()
    {
        if (end - p < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int d = hexDigit(p[i]);
            if (d < 0)
                return -1;
            value = value * 16 + d;
        }
        p += 4;
        return value;
    }

    // Length of the well-formed UTF-8 sequence starting at p (a byte of 0x80 or above), 0 when
    // it is ill-formed.
    int sequenceLength() const
    {
        const auto follows = [this](int i, unsigned char low, unsigned char high) {
            return end - p > i && p[i] >= low && p[i] <= high;
        };
        const unsigned char c = *p;
        if (c >= 0xC2 && c <= 0xDF)
            return follows(1, 0x80, 0xBF) ? 2 : 0;
        if (c == 0xE0)
            return follows(1, 0xA0, 0xBF) && follows(2, 0x80, 0xBF) ? 3 : 0;
        if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            return follows(1, 0x80, 0xBF) && follows(2, 0x80, 0xBF) ? 3 : 0;
        if (c == 0xED)
            return follows(1, 0x80, 0x9F) && follows(2, 0x80, 0xBF) ? 3 : 0;
        if (c == 0xF0)
            return follows(1, 0x90, 0xBF) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
        if (c >= 0xF1 && c <= 0xF3)
            return follows(1, 0x80, 0xBF) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
        if (c == 0xF4)
            return follows(1, 0x80, 0x8F) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
        return 0;
    }

    void append(int codePoint)
    {
        const auto u = static_cast<unsigned int>(codePoint);
        if (u < 0x80)
            decoded += static_cast<char>(u);
        else if (u < 0x800)
        {
            decoded += static_cast<char>(0xC0u | (u >> 6));
            decoded += static_cast<char>(0x80u | (u & 0x3Fu));
        }
        else if (u < 0x10000)
        {
            decoded += static_cast<char>(0xE0u | (u >> 12));
            decoded += static_cast<char>(0x80u | ((u >> 6) & 0x3Fu));
            decoded += static_cast<char>(0x80u | (u & 0x3Fu));
        }
        else
        {
            decoded += static_cast<char>(0xF0u | (u >> 18));
            decoded += static_cast<char>(0x80u | ((u >> 12) & 0x3Fu));
            decoded += static_cast<char>(0x80u | ((u >> 6) & 0x3Fu));
            decoded += static_cast<char>(0x80u | (u & 0x3Fu));
        }
    }

    // A string from its opening quote. `result` views the text itself while there is nothing
    // to decode, else the decoded copy; only filled when `keep` is set.
    bool scanString(bool keep, std::string_view& result)
    {
        lastReset = p;
        ++p;
        const unsigned char* runStart = p;
        bool escaped = false;
        if (keep)
            decoded.clear();
        const auto flushRun = [&] {
            if (keep && escaped)
                decoded.append(reinterpret_cast<const char*>(runStart), static_cast<std::size_t>(p - runStart));
        };
        for (;;)
        {
            if (p == end)
                return false;
            const unsigned char c = *p;
            if (c == '"')
            {
                if (keep)
                {
                    if (escaped)
                    {
                        flushRun();
                        result = decoded;
                    }
                    else
                        result = std::string_view(reinterpret_cast<const char*>(runStart),
                                                  static_cast<std::size_t>(p - runStart));
                }
                ++p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c < 0x80 && c != '\\')
            {
                ++p;
                continue;
            }
            if (c >= 0x80)
            {
                const int length = sequenceLength();
                if (length == 0)
                    return false;
                p += length;
                continue;
            }

            // An escape: what came before it is kept as it is, what it stands for decoded.
            if (keep && !escaped)
                decoded.assign(reinterpret_cast<const char*>(runStart), static_cast<std::size_t>(p - runStart));
            else
                flushRun();
            escaped = true;
            ++p;
            if (p == end)
                return false;
            const unsigned char e = *p++;
            char plain = 0;
            switch (e)
            {
                case '"': plain = '"'; break;
                case '\\': plain = '\\'; break;
                case '/': plain = '/'; break;
                case 'b': plain = '\b'; break;
                case 'f': plain = '\f'; break;
                case 'n': plain = '\n'; break;
                case 'r': plain = '\r'; break;
                case 't': plain = '\t'; break;
                case 'u':
                {
                    int codePoint = codeUnit();
                    if (codePoint < 0)
                        return false;
                    if (codePoint >= 0xD800 && codePoint <= 0xDBFF)
                    {
                        if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                            return false;
                        p += 2;
                        const int low = codeUnit();
                        if (low < 0xDC00 || low > 0xDFFF)
                            return false;
                        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                    }
                    else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF)
                        return false;
                    if (keep)
                        append(codePoint);
                    runStart = p;
                    continue;
                }
                default: return false;
            }
            if (keep)
                decoded += plain;
            runStart = p;
        }
    }

    const std::string_view text;
    const unsigned char* const begin;
    const unsigned char* p;
    const unsigned char* const end;
    Handler& h;
    // Where the last string or number began: the library's lexer shows what it read since.
    const unsigned char* lastReset = begin;
    ScanFailure failure;
    std::vector<std::uint64_t> kinds;
    std::size_t depth = 0;
    // Open containers whose contents the handler does not want, counted from the outermost.
    std::size_t skipping = 0;
    std::string decoded;
};

} // namespace orvalund
