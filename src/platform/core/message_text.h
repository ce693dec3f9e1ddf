#pragma once
// The game's one-line messages. Names in them come from files (sprite ids, paths), so
// they may hold any byte: control characters are shown escaped, so that a NUL cannot
// cut a message short, nor a newline make two of it.
#include <string>
#include <string_view>

namespace sp {

// text with bytes below 0x20 and 0x7f written as \0, \n, \t, \r or \xNN.
std::string printable(std::string_view text);

// "shapeplay: <message>" on standard error, printable, as one line (warnings too:
// "warning: ...").
void print_error(std::string_view message);

}  // namespace sp
