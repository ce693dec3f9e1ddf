#pragma once
// Numbers as debug log text.
#include <string>

namespace sp {

// The shortest decimal text that reads back as the same float ("2", "1.7777778"),
// the same with every standard library.
std::string float_text(float v);

}  // namespace sp
