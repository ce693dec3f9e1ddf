#include "platform/backend/sdl/pointer_events.h"

#include <algorithm>

#include "platform/backend/host/host.h"

namespace sp::sdl {

void PointerEvents::set_sizes(int window_w, int window_h, int output_w, int output_h, SDL_Rect viewport) {
    window_w_ = static_cast<float>(std::max(1, window_w));
    window_h_ = static_cast<float>(std::max(1, window_h));
    output_w_ = static_cast<float>(std::max(1, output_w));
    output_h_ = static_cast<float>(std::max(1, output_h));
    if (viewport.w > 0 && viewport.h > 0)
        viewport_ = {static_cast<float>(viewport.x), static_cast<float>(viewport.y), static_cast<float>(viewport.w),
                     static_cast<float>(viewport.h)};
    else
        viewport_ = {0, 0, output_w_, output_h_};
}

// The game's screen pixels have their origin at the bottom left of the viewport.
Vec2 PointerEvents::from_output(float px, float py) const {
    return {px - viewport_.x, viewport_.h - (py - viewport_.y)};
}

Vec2 PointerEvents::from_window(float x, float y) const {
    return from_output(x * output_w_ / window_w_, y * output_h_ / window_h_);
}

Vec2 PointerEvents::from_finger(float x, float y) const { return from_output(x * output_w_, y * output_h_); }

bool PointerEvents::on_screen(Vec2 at) const {
    return at.x >= 0 && at.y >= 0 && at.x < viewport_.w && at.y < viewport_.h;
}

void PointerEvents::release() {
    if (source_ == Source::None) return;
    source_ = Source::None;
    input_.pointer_up();
}

void PointerEvents::cancel() {
    if (source_ == Source::None) return;
    source_ = Source::None;
    input_.pointer_cancel();
}

bool PointerEvents::handle(const SDL_Event& e, bool blocked) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
            Uint32 which = e.type == SDL_MOUSEMOTION ? e.motion.which : e.button.which;
            if (which == SDL_TOUCH_MOUSEID) return true;  // a touch seen as a mouse
            if (blocked) return true;
            if (e.type == SDL_MOUSEMOTION) {
                if (source_ == Source::Mouse) input_.pointer_move(from_window(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            } else if (e.button.button == SDL_BUTTON_LEFT) {
                Vec2 at = from_window(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                if (e.type == SDL_MOUSEBUTTONDOWN && source_ == Source::None && on_screen(at)) {
                    source_ = Source::Mouse;
                    input_.pointer_down(at);
                } else if (e.type == SDL_MOUSEBUTTONUP && source_ == Source::Mouse) {
                    input_.pointer_move(at);
                    source_ = Source::None;
                    input_.pointer_up();
                }
            }
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;  // the mouse seen as a touch
            if (blocked) return true;
            Vec2 at = from_finger(e.tfinger.x, e.tfinger.y);
            bool ours = source_ == Source::Finger && e.tfinger.fingerId == finger_ && e.tfinger.touchId == touch_;
            if (e.type == SDL_FINGERDOWN) {
                if (source_ == Source::None && on_screen(at)) {
                    source_ = Source::Finger;
                    finger_ = e.tfinger.fingerId;
                    touch_ = e.tfinger.touchId;
                    input_.pointer_down(at);
                }
            } else if (e.type == SDL_FINGERMOTION) {
                if (ours) input_.pointer_move(at);
            } else {
                // SDL reports a cancelled touch as a lift; the host knows better. Asked
                // for every finger, so that no mark outlives its touch.
                const bool cancelled = host::touch_cancelled(static_cast<long long>(e.tfinger.fingerId));
                if (ours && cancelled) {
                    cancel();
                } else if (ours) {
                    input_.pointer_move(at);
                    source_ = Source::None;
                    input_.pointer_up();
                }
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace sp::sdl
