// The reference of web_band_bench's CPU figure: a minimal WPE program that scrolls a page as the
// app's web view does, without the app. One WebKit view of 375x667 points at scale 2 on the fdo
// backend in SHM mode (as the app's), each frame acknowledged as it comes and nothing drawn of it;
// the page (blocks of 100 px, as the bench's) is wheeled at `speed` pt/s for `seconds`, 60 wheel
// events a second, down and back up. Prints "<web process CPU ms/s> <own CPU ms/s> <frames/s>".
//
//   web_band_reference HEIGHT SPEED SECONDS

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of the web processes this program started (children named WPEWebProcess).
double webProcessesCpu() {
  double total = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (line.compare(open + 1, 13, "WPEWebProcess") != 0) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    int ppid = 0;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 4) ppid = std::atoi(field.c_str());
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    if (ppid == getpid()) total += double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  }
  closedir(proc);
  return total;
}

double ownCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct State {
  wpe_view_backend_exportable_fdo* exportable = nullptr;
  long frames = 0;
  bool loaded = false;
};

void exportShm(void* data, wpe_fdo_shm_exported_buffer* buffer) {
  auto* state = static_cast<State*>(data);
  ++state->frames;
  wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(state->exportable, buffer);
  wpe_view_backend_exportable_fdo_dispatch_frame_complete(state->exportable);
}

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<State*>(data)->loaded = true;
}

void turn(double seconds) {
  const double until = now() + seconds;
  while (now() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) usleep(1000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long height = argc > 1 ? std::atol(argv[1]) : 200000;
  const double speed = argc > 2 ? std::atof(argv[2]) : 3500;
  const double seconds = argc > 3 ? std::atof(argv[3]) : 5;
  if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1") || !wpe_fdo_initialize_shm()) {
    std::fprintf(stderr, "no WPE fdo backend\n");
    return 1;
  }
  State state;
  static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, exportShm, nullptr, nullptr};
  state.exportable = wpe_view_backend_exportable_fdo_create(&client, &state, 375, 667);
  wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend(state.exportable);
  WebKitWebView* view = webkit_web_view_new(webkit_web_view_backend_new(backend, nullptr, nullptr));
  wpe_view_backend_dispatch_set_device_scale_factor(backend, 2);
  wpe_view_backend_add_activity_state(
      backend, wpe_view_activity_state_visible | wpe_view_activity_state_focused | wpe_view_activity_state_in_window);
  g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), &state);
  const std::string page =
      "<style>body{margin:0;background:#fff}div{height:100px}</style><body><script>for(var i=0;i<" +
      std::to_string(height / 100) +
      ";i++){var d=document.createElement('div');d.style.background='rgb('+(i*37%200)+','+(i*91%200)+',255)';"
      "document.body.appendChild(d);}</script></body>";
  webkit_web_view_load_html(view, page.c_str(), "http://bench.invalid/");
  const double deadline = now() + 60;
  while (!state.loaded && now() < deadline) g_main_context_iteration(nullptr, TRUE);
  turn(1.0);  // drawn, at rest
  const double webBefore = webProcessesCpu(), ownBefore = ownCpu();
  const long framesBefore = state.frames;
  const double start = now();
  const double range = double(height) - 667;
  double position = 0;
  for (int tick = 1; now() - start < seconds; ++tick) {
    double t = tick / 60.0, target = std::fmod(speed * t, 2 * range);
    if (target > range) target = 2 * range - target;
    wpe_input_axis_2d_event e{};
    e.base.type = wpe_input_axis_event_type(wpe_input_axis_event_type_mask_2d | wpe_input_axis_event_type_motion_smooth);
    e.base.time = uint32_t(int64_t(now() * 1000));
    e.base.x = 375;
    e.base.y = 667;
    e.y_axis = -(target - position) * 2;
    position = target;
    wpe_view_backend_dispatch_axis_event(backend, &e.base);
    const double next = start + tick / 60.0;
    do {
      if (!g_main_context_iteration(nullptr, FALSE)) usleep(1000);
    } while (now() < next);
  }
  const double elapsed = now() - start;
  std::printf("%.0f %.0f %.1f\n", (webProcessesCpu() - webBefore) * 1000 / elapsed,
              (ownCpu() - ownBefore) * 1000 / elapsed, double(state.frames - framesBefore) / elapsed);
  g_object_unref(view);
  return 0;
}
