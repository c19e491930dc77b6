#include "app/model/ProjectTextErrors.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace orvalund
{

namespace
{
using json = nlohmann::json;

// Long enough to show where a text breaks, short enough for a warning dialog.
constexpr std::size_t excerptLength = 40;
// An escaped control character is 8 characters: the excerpt needs that much more text before
// its cut, and each byte of the text gives at least one character.
constexpr std::size_t excerptBytes = excerptLength + 8;

constexpr int endOfText = -1;

// One token as the library's lexer reads it: its name in the parser's messages, or the lexer's
// own error.
struct Token
{
    const char* name = nullptr; // null: the lexer failed with `error`
    std::string error;
    bool startsValue = false; // a token that may begin a value
    bool number = false;
    bool floating = false;     // a number the library reads as a double
    double value = 0.0;        // its value then
    bool ungotLineEnd = false; // a number ended by a line end, which the library reads twice
};

// Reads one token the way the library's lexer does, for its kind, its end and its error. The
// position counts every byte read and the end of the text once, as the library does.
class Lexer
{
public:
    Lexer(std::string_view source, std::size_t from) : text(source), pos(from) {}

    std::size_t position() const { return pos; }

    Token token()
    {
        const int c = get();
        switch (c)
        {
            case '[': return named("'['", true);
            case ']': return named("']'");
            case '{': return named("'{'", true);
            case '}': return named("'}'");
            case ':': return named("':'");
            case ',': return named("','");
            case 't': return literal("true", "true literal");
            case 'f': return literal("false", "false literal");
            case 'n': return literal("null", "null literal");
            case '"': return string();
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
            case '9': return number(c);
            case 0:
            case endOfText: return named("end of input");
            default: return failed("invalid literal");
        }
    }

    // The byte-order mark the text begins with is broken: the library reads up to the first
    // byte that does not fit.
    Token byteOrderMark()
    {
        if (get() == 0xEF && get() == 0xBB)
            get();
        return failed("invalid BOM; must be 0xEF 0xBB 0xBF if given");
    }

private:
    int get()
    {
        const int c = pos < text.size() ? static_cast<unsigned char>(text[pos]) : endOfText;
        ++pos;
        return c;
    }

    static Token named(const char* name, bool startsValue = false)
    {
        Token t;
        t.name = name;
        t.startsValue = startsValue;
        return t;
    }

    static Token failed(std::string error)
    {
        Token t;
        t.error = std::move(error);
        return t;
    }

    Token literal(const char* word, const char* name)
    {
        for (std::size_t i = 1; word[i] != 0; ++i)
            if (get() != word[i])
                return failed("invalid literal");
        return named(name, true);
    }

    static bool isDigit(int c) { return c >= '0' && c <= '9'; }

    Token number(int c)
    {
        const std::size_t start = pos - 1;
        bool integral = true;
        if (c == '-')
        {
            c = get();
            if (!isDigit(c))
                return failed("invalid number; expected digit after '-'");
        }
        if (c != '0')
            do
                c = get();
            while (isDigit(c));
        else
            c = get();
        if (c == '.')
        {
            integral = false;
            c = get();
            if (!isDigit(c))
                return failed("invalid number; expected digit after '.'");
            do
                c = get();
            while (isDigit(c));
        }
        if (c == 'e' || c == 'E')
        {
            integral = false;
            c = get();
            if (c == '+' || c == '-')
            {
                c = get();
                if (!isDigit(c))
                    return failed("invalid number; expected digit after exponent sign");
            }
            else if (!isDigit(c))
                return failed("invalid number; expected '+', '-', or digit after exponent");
            do
                c = get();
            while (isDigit(c));
        }
        // The byte after the number is read and given back.
        --pos;
        Token t = named("number literal", true);
        t.number = true;
        t.ungotLineEnd = c == '\n';

        // As the library converts: an integer that does not fit 64 bits becomes a double.
        const std::string digits(text.substr(start, pos - start));
        errno = 0;
        if (integral)
        {
            if (digits[0] == '-')
                static_cast<void>(std::strtoll(digits.c_str(), nullptr, 10));
            else
                static_cast<void>(std::strtoull(digits.c_str(), nullptr, 10));
            if (errno == 0)
                return t;
        }
        t.floating = true;
        t.value = std::strtod(digits.c_str(), nullptr);
        return t;
    }

    int codePoint()
    {
        int value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int c = get();
            int digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    static std::string controlCharacter(int c)
    {
        static const char* const names[] = { "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                             "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                             "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                             "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US" };
        static const char shortEscapes[] = { 0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r' };
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "invalid string: control character U+%.4X (%s) must be escaped to \\u%.4X",
                      c, names[c], c);
        std::string message = buffer;
        if (c < static_cast<int>(sizeof shortEscapes) && shortEscapes[c] != 0)
            message += std::string(" or \\") + shortEscapes[c];
        return message;
    }

    // The bytes after a UTF-8 sequence's first one, each within its range.
    bool following(std::initializer_list<std::pair<int, int>> ranges)
    {
        for (const auto& [low, high] : ranges)
        {
            const int c = get();
            if (c < low || c > high)
                return false;
        }
        return true;
    }

    Token string()
    {
        static const char* const hexDigits = "invalid string: '\\u' must be followed by 4 hex digits";
        static const char* const highSurrogate =
            "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
        for (;;)
        {
            const int c = get();
            if (c == endOfText)
                return failed("invalid string: missing closing quote");
            if (c == '"')
                return named("string literal", true);
            if (c == '\\')
            {
                switch (get())
                {
                    case '"':
                    case '\\':
                    case '/':
                    case 'b':
                    case 'f':
                    case 'n':
                    case 'r':
                    case 't': continue;
                    case 'u':
                    {
                        const int first = codePoint();
                        if (first < 0)
                            return failed(hexDigits);
                        if (first >= 0xD800 && first <= 0xDBFF)
                        {
                            if (get() != '\\' || get() != 'u')
                                return failed(highSurrogate);
                            const int second = codePoint();
                            if (second < 0)
                                return failed(hexDigits);
                            if (second < 0xDC00 || second > 0xDFFF)
                                return failed(highSurrogate);
                        }
                        else if (first >= 0xDC00 && first <= 0xDFFF)
                            return failed("invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
                        continue;
                    }
                    default: return failed("invalid string: forbidden character after backslash");
                }
            }
            if (c < 0x20)
                return failed(controlCharacter(c));
            if (c < 0x80)
                continue;
            const std::pair<int, int> tail { 0x80, 0xBF };
            bool wellFormed = false;
            if (c >= 0xC2 && c <= 0xDF)
                wellFormed = following({ tail });
            else if (c == 0xE0)
                wellFormed = following({ { 0xA0, 0xBF }, tail });
            else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
                wellFormed = following({ tail, tail });
            else if (c == 0xED)
                wellFormed = following({ { 0x80, 0x9F }, tail });
            else if (c == 0xF0)
                wellFormed = following({ { 0x90, 0xBF }, tail, tail });
            else if (c >= 0xF1 && c <= 0xF3)
                wellFormed = following({ tail, tail, tail });
            else if (c == 0xF4)
                wellFormed = following({ { 0x80, 0x8F }, tail, tail });
            if (!wellFormed)
                return failed("invalid string: ill-formed UTF-8 byte");
        }
    }

    std::string_view text;
    std::size_t pos;
};

std::string escapedControlCharacters(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (const char c : raw)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x1F)
        {
            char buffer[9];
            std::snprintf(buffer, sizeof buffer, "<U+%.4X>", u);
            out += buffer;
        }
        else
            out += c;
    }
    return out;
}

// The excerpt of text[from, to): only its last bytes are escaped.
std::string excerptOf(std::string_view text, std::size_t from, std::size_t to)
{
    const std::size_t length = to - from;
    const bool whole = length <= excerptBytes;
    const std::size_t first = whole ? from : to - excerptBytes;
    return lastReadExcerpt(escapedControlCharacters(text.substr(first, to - first)), whole);
}

// The parser's wording for what it expected, and where: the parts of its message.
struct Expectation
{
    const char* context;
    const char* expected; // null: nothing named
};

Expectation expectationOf(ScanExpectation e, bool lexerFailed)
{
    switch (e)
    {
        case ScanExpectation::objectKey: return { "object key", "string literal" };
        case ScanExpectation::objectSeparator: return { "object separator", "':'" };
        case ScanExpectation::arrayContinues: return { "array", "']'" };
        case ScanExpectation::objectContinues: return { "object", "'}'" };
        case ScanExpectation::endOfInput: return { "value", "end of input" };
        case ScanExpectation::byteOrderMark:
        case ScanExpectation::value: break;
    }
    return { "value", lexerFailed ? nullptr : "'[', '{', or a literal" };
}

} // namespace

std::string lastReadExcerpt(std::string_view escaped, bool whole)
{
    if (whole && escaped.size() <= excerptLength)
        return std::string(escaped);
    std::size_t start = escaped.size() - excerptLength;
    // Not from inside an escaped control character...
    for (std::size_t back = 1; back < 8 && back <= start; ++back)
    {
        const std::size_t at = start - back;
        if (escaped.compare(at, 3, "<U+") == 0 && at + 7 < escaped.size() && escaped[at + 7] == '>')
        {
            start = at + 8;
            break;
        }
    }
    // ...nor from inside a UTF-8 sequence.
    while (start < escaped.size() && (static_cast<unsigned char>(escaped[start]) & 0xC0u) == 0x80u)
        ++start;
    return "..." + std::string(escaped.substr(start));
}

void throwScanFailure(std::string_view text, const ScanFailure& failure)
{
    const bool atMark = failure.expected == ScanExpectation::byteOrderMark;
    Lexer lexer(text, atMark ? 0 : failure.token);
    const Token token = atMark ? lexer.byteOrderMark() : lexer.token();
    const std::size_t consumed = lexer.position();
    const bool lexerFailed = token.name == nullptr;

    // Where a value belongs, a number fails only as a double that overflows; any other token
    // that begins a value is read there, and the scanner would be wrong to refuse it.
    if (failure.expected == ScanExpectation::value && token.startsValue)
    {
        if (!token.number || !token.floating || std::isfinite(token.value))
            throw std::logic_error("project text refused at a value the JSON library reads");
        throw json::out_of_range::create(
            406, "number overflow parsing '" + excerptOf(text, failure.token, consumed) + "'", nullptr);
    }

    const Expectation expectation = expectationOf(failure.expected, lexerFailed);
    std::string message = std::string("syntax error while parsing ") + expectation.context + " - ";
    if (lexerFailed)
    {
        // The library's lexer keeps what it read since the last string or number began.
        const char first = atMark || failure.token >= text.size() ? '\0' : text[failure.token];
        const bool ownStart = first == '"' || first == '-' || (first >= '0' && first <= '9');
        const std::size_t from = atMark ? 0 : ownStart ? failure.token : failure.lastReset;
        message += token.error + "; last read: '" + excerptOf(text, from, std::min(consumed, text.size())) + "'";
    }
    else
        message += std::string("unexpected ") + token.name;
    if (expectation.expected != nullptr)
        message += std::string("; expected ") + expectation.expected;

    // Line and column as the library counts them: the end of the text counts as one byte, and
    // a line end read twice after a number leaves the column at 0.
    const std::string_view seen = text.substr(0, std::min(consumed, text.size()));
    const auto lines = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), '\n'));
    const std::size_t lineEnd = seen.rfind('\n');
    nlohmann::detail::position_t position;
    position.chars_read_total = consumed;
    position.lines_read = lines;
    position.chars_read_current_line = token.ungotLineEnd
                                           ? 0
                                           : (lineEnd == std::string_view::npos ? consumed : consumed - 1 - lineEnd);
    throw json::parse_error::create(101, position, message, nullptr);
}

} // namespace orvalund
