#pragma once
// Opens addresses (the store page) in the system's browser or store app.
#include "platform/services/url_opener.h"

namespace sp::sdl {

class SdlUrlOpener : public UrlOpener {
public:
    bool open(std::string_view url) override;
};

}  // namespace sp::sdl
