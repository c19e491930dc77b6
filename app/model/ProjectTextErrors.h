#pragma once

// The JSON library's own error for a text that the project text scanner refuses, built from
// the place where the scanner stopped instead of by a second parse: the same kind, id, position
// and wording as the library's parser gives, except that the text it last read (which may run
// back to the start of the text) is cut to its last few characters behind "...".

#include <cstddef>
#include <string>
#include <string_view>

namespace orvalund
{

// What the library's parser expects at the place where the scanner stopped.
enum class ScanExpectation
{
    byteOrderMark,   // the text begins with a broken byte-order mark
    value,           // a value: at the start, after '[', ',' in an array, or ':'
    objectKey,       // a key: after '{' or ',' in an object
    objectSeparator, // the ':' after a key
    arrayContinues,  // ',' or ']' after an array's element
    objectContinues, // ',' or '}' after an object's value
    endOfInput       // nothing after the top value
};

struct ScanFailure
{
    ScanExpectation expected = ScanExpectation::value;
    std::size_t token = 0;     // where the token the parser stumbles over begins
    std::size_t lastReset = 0; // where the last string or number before it began; 0 if none
};

// Raises the library's parse error (or its out-of-range error 406 for a number that overflows
// a double) for `text` refused at `failure`.
[[noreturn]] void throwScanFailure(std::string_view text, const ScanFailure& failure);

// The last characters of the text the library last read, as its message shows it (control
// characters as "<U+001F>"): `escaped` is that text, or at least its last few dozen
// characters when `whole` is false. Longer texts are cut behind "..." without splitting an
// escaped control character or a UTF-8 sequence.
std::string lastReadExcerpt(std::string_view escaped, bool whole);

} // namespace orvalund
