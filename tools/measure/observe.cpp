// Watches a program's window from outside, as the X server sees it, so the game and
// the floor program are timed the same way: launch to the first painted frame, a tap
// to the first frame that answers it, and peak memory at chosen moments.
//
//   observe [--cpus 0,1] [--steps FILE] -- PROGRAM ARGS...
//
// Steps, one a line (from FILE, default standard input; '#' starts a comment):
//   first              wait for the first painted frame: the first drawing into the
//                      program's window after which it is not one flat colour
//   sleep S            let S seconds pass
//   tap X Y [W H]      press at window pixel (X, Y), hold 80 ms, release; with W H, time
//                      the answer: the first frame whose W x H box centred on the tap
//                      differs from what it showed before the press (answer_ms, from the
//                      press), then the first frame after the release in which at least
//                      half of the window changed (opened_ms, from the release)
//   memory LABEL       the program's peak and current resident memory so far
//   idle S             over S seconds untouched: the program's CPU time as a share of
//                      one core, and how often and how much it repainted (the drawings
//                      into its window that the X server reported)
//   shot FILE          save the window as a binary PPM (to check what was timed)
//   quit               SIGTERM, then wait for the program to end
// Prints one "key value" line per figure: first_frame_ms (from the launch),
// answer_ms, opened_ms, peak_kb LABEL, rss_kb LABEL, idle_cpu_pct, idle_repaints,
// idle_px (pixels repainted in all); exits 1 with a message when a
// step fails (no window, no answer within 10 s, the program ended).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <sched.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "observe: %s\n", why.c_str());
    std::exit(1);
}

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool meets(const XRectangle& r) const {
        return r.x < x + w && x < r.x + r.width && r.y < y + h && y < r.y + r.height;
    }
};

class Observer {
public:
    Observer() {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) die("cannot open the X display (run under xvfb-run)");
        int err = 0, xtest_event = 0, major = 0, minor = 0;
        if (!XDamageQueryExtension(dpy_, &damage_event_, &err)) die("the X server has no DAMAGE extension");
        if (!XTestQueryExtension(dpy_, &xtest_event, &err, &major, &minor)) die("the X server has no XTEST extension");
        root_ = DefaultRootWindow(dpy_);
        XSelectInput(dpy_, root_, SubstructureNotifyMask);
        pid_atom_ = XInternAtom(dpy_, "_NET_WM_PID", False);
        XSync(dpy_, False);
    }

    void launch(char** argv, const std::string& cpus) {
        start_ = now_ms();
        pid_ = fork();
        if (pid_ < 0) die(std::string("fork: ") + std::strerror(errno));
        if (pid_ == 0) {
            if (!cpus.empty()) pin(cpus);
            // The steps come on our standard input and the figures go to our output.
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            execvp(argv[0], argv);
            std::fprintf(stderr, "observe: cannot start %s: %s\n", argv[0], std::strerror(errno));
            _exit(127);
        }
    }

    void run(std::istream& steps) {
        std::string line;
        while (std::getline(steps, line)) {
            if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
            std::istringstream in(line);
            std::string cmd;
            if (!(in >> cmd)) continue;
            if (cmd == "first") {
                first_frame();
            } else if (cmd == "sleep") {
                double s = 0;
                if (!(in >> s) || s < 0) die("sleep takes seconds: " + line);
                pump_until(now_ms() + s * 1e3);
            } else if (cmd == "tap") {
                int x = 0, y = 0, w = 0, h = 0;
                if (!(in >> x >> y)) die("tap takes X Y [W H]: " + line);
                in >> w >> h;
                tap(x, y, w, h);
            } else if (cmd == "memory") {
                std::string label;
                if (!(in >> label)) die("memory takes a label: " + line);
                memory(label);
            } else if (cmd == "idle") {
                double s = 0;
                if (!(in >> s) || s <= 0) die("idle takes seconds: " + line);
                idle(s);
            } else if (cmd == "shot") {
                std::string file;
                if (!(in >> file)) die("shot takes a file: " + line);
                shot(file);
            } else if (cmd == "quit") {
                quit();
                return;
            } else {
                die("unknown step: " + line);
            }
        }
        quit();
    }

    ~Observer() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (dpy_) XCloseDisplay(dpy_);
    }

private:
    static void pin(const std::string& cpus) {
        cpu_set_t set;
        CPU_ZERO(&set);
        std::stringstream in(cpus);
        std::string part;
        while (std::getline(in, part, ',')) CPU_SET(std::atoi(part.c_str()), &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("observe: sched_setaffinity");
    }

    void check_alive() {
        if (reaped_) die("the program ended early");
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            die("the program ended early (status " + std::to_string(status) + ")");
        }
    }

    // A top-level window of ours: _NET_WM_PID names the program.
    bool ours(Window w) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        bool yes = false;
        if (XGetWindowProperty(dpy_, w, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
                Success &&
            data && n == 1 && format == 32)
            yes = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid_;
        if (data) XFree(data);
        return yes;
    }

    // Handles what is queued; returns the damaged rectangles of our window.
    std::vector<XRectangle> drain() {
        std::vector<XRectangle> rects;
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type == MapNotify && !window_ && ours(e.xmap.window)) {
                window_ = e.xmap.window;
                damage_ = XDamageCreate(dpy_, window_, XDamageReportRawRectangles);
                XWindowAttributes a{};
                XGetWindowAttributes(dpy_, window_, &a);
                width_ = a.width;
                height_ = a.height;
                // What was there before the damage watch began counts too.
                rects.push_back({0, 0, static_cast<unsigned short>(width_), static_cast<unsigned short>(height_)});
            } else if (e.type == ConfigureNotify && e.xconfigure.window == window_) {
                width_ = e.xconfigure.width;
                height_ = e.xconfigure.height;
            } else if (e.type == damage_event_ + XDamageNotify) {
                auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
                if (d->drawable == window_) rects.push_back(d->area);
            }
        }
        return rects;
    }

    // Waits for events until the deadline; returns early with damage when asked.
    std::vector<XRectangle> pump_until(double deadline, bool stop_at_damage = false) {
        std::vector<XRectangle> all;
        for (;;) {
            auto rects = drain();
            all.insert(all.end(), rects.begin(), rects.end());
            if (stop_at_damage && !all.empty()) return all;
            check_alive();
            double left = deadline - now_ms();
            if (left <= 0) return all;
            timeval tv{static_cast<time_t>(left / 1e3), static_cast<suseconds_t>(std::fmod(left, 1e3) * 1e3)};
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(ConnectionNumber(dpy_), &fds);
            select(ConnectionNumber(dpy_) + 1, &fds, nullptr, nullptr, &tv);
        }
    }

    std::vector<std::uint32_t> grab(Box b) {
        std::vector<std::uint32_t> px;
        XImage* img = XGetImage(dpy_, window_, b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h),
                                AllPlanes, ZPixmap);
        if (!img) return px;
        px.reserve(static_cast<std::size_t>(b.w) * static_cast<std::size_t>(b.h));
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x) px.push_back(static_cast<std::uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFFu);
        XDestroyImage(img);
        return px;
    }

    Box whole() const { return {0, 0, width_, height_}; }

    void first_frame() {
        double deadline = now_ms() + 20000;
        while (now_ms() < deadline) {
            auto rects = pump_until(deadline, true);
            if (rects.empty() || !window_) continue;
            auto px = grab(whole());
            bool flat = true;
            for (std::uint32_t p : px)
                if (p != px[0]) {
                    flat = false;
                    break;
                }
            if (!px.empty() && !flat) {
                std::printf("first_frame_ms %.1f\n", now_ms() - start_);
                std::fflush(stdout);
                return;
            }
        }
        die("no painted frame within 20 s");
    }

    void button(bool down) {
        XTestFakeButtonEvent(dpy_, 1, down ? True : False, CurrentTime);
        XFlush(dpy_);
    }

    // Waits for the first frame, from the damage reported, for which changed() holds.
    template <class Changed>
    double wait_for_frame(double from, bool box_only, const Box& box, Changed changed, const char* what) {
        double deadline = now_ms() + 10000;
        while (now_ms() < deadline) {
            auto rects = pump_until(deadline, true);
            long area = 0;
            bool touched = false;
            for (const XRectangle& r : rects) {
                touched = touched || box.meets(r);
                area += static_cast<long>(r.width) * r.height;
            }
            if (box_only ? touched : area * 2 >= static_cast<long>(width_) * height_) {
                if (changed()) return now_ms() - from;
            }
        }
        die(std::string("no ") + what + " within 10 s");
    }

    static double share_changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        if (a.size() != b.size() || a.empty()) return 1;
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return static_cast<double>(n) / static_cast<double>(a.size());
    }

    // The answer is timed from the press: the first frame whose box around the tap
    // differs. Then, from the release, the first frame in which at least half of the
    // window changed (a new screen opened by the tap), when there is one.
    void tap(int x, int y, int w, int h) {
        if (!window_) die("tap before the window was seen (add a 'first' step)");
        Box box{std::max(0, x - w / 2), std::max(0, y - h / 2), w, h};
        box.w = std::min(box.w, width_ - box.x);
        box.h = std::min(box.h, height_ - box.y);
        bool timed = box.w > 0 && box.h > 0;
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(dpy_, window_, root_, x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rx, ry, CurrentTime);
        XFlush(dpy_);
        pump_until(now_ms() + 50);  // the move's own answers (hover) come before the press
        std::vector<std::uint32_t> before;
        if (timed) before = grab(box);
        double pressed = now_ms();
        button(true);
        if (timed) {
            double answer = wait_for_frame(pressed, true, box, [&] { return grab(box) != before; }, "answer to the press");
            std::printf("answer_ms %.1f\n", answer);
            std::fflush(stdout);
        }
        pump_until(pressed + 80);  // a short tap
        std::vector<std::uint32_t> held = grab(whole());
        button(false);
        double released = now_ms();
        if (!timed) return;
        double opened = wait_for_frame(released, false, box, [&] { return share_changed(grab(whole()), held) >= 0.5; },
                                       "new screen after the release");
        std::printf("opened_ms %.1f\n", opened);
        std::fflush(stdout);
    }

    void memory(const std::string& label) {
        check_alive();
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("VmHWM:", 0) == 0) std::printf("peak_kb %s %ld\n", label.c_str(), std::atol(line.c_str() + 6));
            if (line.rfind("VmRSS:", 0) == 0) std::printf("rss_kb %s %ld\n", label.c_str(), std::atol(line.c_str() + 6));
        }
        std::fflush(stdout);
    }

    double cpu_seconds() {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string f;
        long ticks = 0;
        for (int i = 0; i < 13 && fields >> f; ++i)  // utime and stime are the 12th and 13th after the name
            if (i >= 11) ticks += std::atol(f.c_str());
        return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    void idle(double seconds) {
        check_alive();
        pump_until(now_ms());  // what came before does not count
        double cpu0 = cpu_seconds(), t0 = now_ms();
        auto rects = pump_until(t0 + seconds * 1e3);
        double cpu = cpu_seconds() - cpu0, wall = (now_ms() - t0) / 1e3;
        long px = 0;
        for (const XRectangle& r : rects) px += static_cast<long>(r.width) * r.height;
        std::printf("idle_cpu_pct %.3f\nidle_repaints %zu\nidle_px %ld\n", cpu / wall * 100, rects.size(), px);
        std::fflush(stdout);
    }

    void shot(const std::string& file) {
        if (!window_) die("shot before the window was seen");
        auto px = grab(whole());
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) die("cannot write " + file);
        std::fprintf(f, "P6\n%d %d\n255\n", width_, height_);
        for (std::uint32_t p : px) {
            unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }

    void quit() {
        if (reaped_) return;
        kill(pid_, SIGTERM);
        double deadline = now_ms() + 5000;
        while (now_ms() < deadline) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                reaped_ = true;
                return;
            }
            usleep(2000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
        die("the program did not end within 5 s of SIGTERM");
    }

    Display* dpy_ = nullptr;
    Window root_ = 0, window_ = 0;
    Damage damage_ = 0;
    int damage_event_ = 0;
    Atom pid_atom_ = 0;
    int width_ = 0, height_ = 0;
    pid_t pid_ = -1;
    bool reaped_ = false;
    double start_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string cpus, steps_file;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--cpus" && i + 1 < argc) cpus = argv[++i];
        else if (a == "--steps" && i + 1 < argc) steps_file = argv[++i];
        else die("usage: observe [--cpus LIST] [--steps FILE] -- PROGRAM ARGS...");
    }
    if (i >= argc) die("no program given (observe [options] -- PROGRAM ARGS...)");
    std::ifstream file;
    if (!steps_file.empty()) {
        file.open(steps_file);
        if (!file) die("cannot read " + steps_file);
    }
    Observer o;
    o.launch(argv + i, cpus);
    o.run(steps_file.empty() ? std::cin : file);
    return 0;
}
