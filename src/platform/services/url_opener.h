#pragma once
// Opening an address in the system's browser or store. The window backend uses SDL's
// URL opener; headless runs report {"event":"url","url":...} to the trace instead.
#include <string>
#include <string_view>

namespace sp {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(std::string_view url) = 0;
};

void set_url_opener(UrlOpener* o);  // not owned; nullptr: trace only
void open_url(std::string_view url);

}  // namespace sp
