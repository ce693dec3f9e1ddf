#pragma once
// Full-screen advertising service. The default build has none: nothing is ever ready.
// A test service (--ads test, or the runner's `ads ready`) answers ready on demand and
// shows a calm placeholder that closes itself.
#include <string>
#include <string_view>

namespace sp {

class AdService {
public:
    virtual ~AdService() = default;
    virtual void initialize(std::string game_id, bool test_mode) = 0;
    virtual bool is_ready(std::string_view placement) = 0;
    virtual void show(std::string_view placement) = 0;
};

class NullAdService : public AdService {
public:
    void initialize(std::string, bool) override {}
    bool is_ready(std::string_view) override { return false; }
    void show(std::string_view) override {}
};

class TestAdService : public AdService {
public:
    void initialize(std::string game_id, bool test_mode) override;
    bool is_ready(std::string_view placement) override { (void)placement; return ready_; }
    void show(std::string_view placement) override;
    void set_ready(bool r) { ready_ = r; }
    // The placeholder is on screen until this game time.
    bool showing(double now) const { return now < showing_until_; }
    double showing_until() const { return showing_until_; }
    int shown_count() const { return shown_; }
    bool initialized() const { return initialized_; }
    const std::string& game_id() const { return game_id_; }
    static constexpr double kShowSeconds = 4.0;

private:
    bool ready_ = true;
    bool initialized_ = false;
    std::string game_id_;
    double showing_until_ = -1;
    int shown_ = 0;
};

AdService& ad_service();
void set_ad_service(AdService* s);  // not owned; nullptr restores the null service
// Shows the placement if the service reports it ready. Reports the request to the
// trace: {"event":"ad","placement":"video","shown":true|false}. Returns shown.
bool show_ad_if_ready(std::string_view placement);

}  // namespace sp
