#pragma once
// Counters shared by every scene; they live for the whole run and are never saved.
class Config {
public:
    Config() = delete;

    // Puzzle pieces snapped into place in the current puzzle scene.
    inline static int ObjectCount = 0;
    // Count towards the next full-screen advert (see ads/AdCadence.h).
    inline static int AdShowIndex = 0;
};
