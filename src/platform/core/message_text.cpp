/*
 * Turns any bytes into one line of visible text: printable() escapes the control bytes, and
 * print_error() adds the prefix and the closing newline after that escaping, then writes the whole
 * line at once.
 */
#include "platform/core/message_text.h"

#include <cstdio>

namespace sp {

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass unchanged: as a signed char they would
        // be negative and fall below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out += c;
            continue;
        }
        switch (c) {
            case '\0': out += "\\0"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: {
                static const char kHex[] = "0123456789abcdef";
                out += "\\x";
                out += kHex[u >> 4];
                out += kHex[u & 15];
            }
        }
    }
    return out;
}

void print_error(std::string_view message) {
    const std::string line = "shapeplay: " + printable(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace sp
