#pragma once
// The one component that talks to the full-screen video-advertising service. It
// survives scene loads; a second copy (from a reloaded menu) removes itself.
#include "platform/core/reflection.h"

class AdsScript : public sp::Component {
    SP_COMPONENT(AdsScript)
public:
    inline static sp::Ref<AdsScript> instance;

    // The instance lives until the game ends; when its engine goes (tests make one per
    // case) the handle must not outlive it.
    ~AdsScript() override;

    void on_create() override;
    void on_start() override;

    // Shows a video advert if the service has one ready; otherwise nothing happens.
    void DisplayIntersitial();
};
