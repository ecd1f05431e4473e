#include "kit/gl/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "kit/core/LazyLibraries.h"
#include "kit/core/Log.h"

KIT_LAZY_LIBRARIES(egl);
KIT_LAZY_LIBRARIES(gles);

namespace kit {

struct GLContext::Impl {
  pid_t process = 0;       // the process that made the context
  std::thread::id thread;  // the thread it is current on
  bool ended = false;      // endShared() ran
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;  // a 1x1 pbuffer, only where EGL cannot go surfaceless
  std::string renderer;
  std::string version;
  std::string extensions;  // space-separated, with a space at both ends
};

namespace {

std::string gCreationError;

bool hasWord(const char* list, const char* word) {
  if (!list) return false;
  std::string padded = std::string(" ") + list + " ";
  return padded.find(std::string(" ") + word + " ") != std::string::npos;
}

std::string eglErrorText(const char* what) {
  std::ostringstream out;
  out << what << " failed (EGL error 0x" << std::hex << eglGetError() << ")";
  return out.str();
}

// Mesa's surfaceless platform when the EGL client offers it (no display server needed), else
// the default display.
EGLDisplay openDisplay() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (hasWord(client, "EGL_MESA_platform_surfaceless") &&
      hasWord(client, "EGL_EXT_platform_base")) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
      EGLDisplay d =
          getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      EGLint major = 0, minor = 0;
      if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) return d;
    }
  }
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0, minor = 0;
  if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) return d;
  return EGL_NO_DISPLAY;
}

std::unique_ptr<GLContext::Impl> createImpl(std::string& error) {
  // The app opens the GL libraries here, with its first context (cmake/LazyLink.cmake).
  std::string missing;
  if (!loadLazyLibraries(vrv_lazy_load_egl, &missing) ||
      !loadLazyLibraries(vrv_lazy_load_gles, &missing)) {
    error = "the OpenGL ES libraries could not be loaded: " + missing;
    return nullptr;
  }
  auto impl = std::make_unique<GLContext::Impl>();
  impl->display = openDisplay();
  if (impl->display == EGL_NO_DISPLAY) {
    error = eglErrorText("opening an EGL display");
    return nullptr;
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    error = eglErrorText("eglBindAPI(OpenGL ES)");
    return nullptr;
  }
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES2_BIT,
                                     EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(impl->display, configAttributes, &config, 1, &count) || count < 1) {
    error = "no EGL configuration renders OpenGL ES 2.0";
    return nullptr;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  impl->context = eglCreateContext(impl->display, config, EGL_NO_CONTEXT, contextAttributes);
  if (impl->context == EGL_NO_CONTEXT) {
    error = eglErrorText("eglCreateContext(OpenGL ES 2.0)");
    return nullptr;
  }
  if (!hasWord(eglQueryString(impl->display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    impl->surface = eglCreatePbufferSurface(impl->display, config, pbufferAttributes);
    if (impl->surface == EGL_NO_SURFACE) {
      error = eglErrorText("eglCreatePbufferSurface");
      eglDestroyContext(impl->display, impl->context);
      return nullptr;
    }
  }
  if (!eglMakeCurrent(impl->display, impl->surface, impl->surface, impl->context)) {
    error = eglErrorText("eglMakeCurrent");
    if (impl->surface != EGL_NO_SURFACE) eglDestroySurface(impl->display, impl->surface);
    eglDestroyContext(impl->display, impl->context);
    return nullptr;
  }
  auto text = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  impl->renderer = text(GL_RENDERER);
  impl->version = text(GL_VERSION);
  impl->extensions = " " + text(GL_EXTENSIONS) + " ";
  impl->process = ::getpid();
  impl->thread = std::this_thread::get_id();
  return impl;
}

// Terminating the display unloads the driver, yet a few of its allocations live on to the
// end: the leak checker could then no longer tell whose they are (its suppressions go by
// library). The driver's libraries that are loaded now are kept loaded for the process's life.
void keepDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        std::string path = info->dlpi_name ? info->dlpi_name : "";
        if (path.find("_dri.so") != std::string::npos ||
            path.find("libgallium") != std::string::npos)
          dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

GLContext* gShared = nullptr;  // made once, ended at exit (GL objects live until then)
std::mutex gEndMutex;

}  // namespace

GLContext::GLContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GLContext::~GLContext() {
  if (!impl_ || impl_->ended) return;
  if (eglGetCurrentContext() == impl_->context)
    eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (impl_->surface != EGL_NO_SURFACE) eglDestroySurface(impl_->display, impl_->surface);
  eglDestroyContext(impl_->display, impl_->context);
}

void GLContext::endShared() {
  std::lock_guard lock(gEndMutex);
  if (!gShared || gShared->impl_->ended) return;
  Impl& impl = *gShared->impl_;
  if (impl.process != ::getpid() || impl.thread != std::this_thread::get_id()) return;
  // The object stays (views may still hold it while the process ends); it only answers that it
  // cannot be made current any more.
  eglMakeCurrent(impl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (impl.surface != EGL_NO_SURFACE) eglDestroySurface(impl.display, impl.surface);
  eglDestroyContext(impl.display, impl.context);
  // Terminating the display destroys the driver's screen, which joins its threads.
  eglTerminate(impl.display);
  eglReleaseThread();
  impl.ended = true;
}

GLContext* GLContext::shared() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string error;
    auto impl = createImpl(error);
    if (!impl) {
      gCreationError = error;
      log(LogLevel::Error, "no OpenGL ES 2.0 context: %s", error.c_str());
      return;
    }
    log(LogLevel::Info, "OpenGL ES context: %s, %s", impl->renderer.c_str(), impl->version.c_str());
    gShared = new GLContext(std::move(impl));
    keepDriverLoaded();
    std::atexit([] { endShared(); });
  });
  return gShared;
}

const std::string& GLContext::creationError() {
  return gCreationError;
}

bool GLContext::makeCurrent() {
  if (impl_->ended) return false;
  if (isCurrent()) return true;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return false;
  if (eglMakeCurrent(impl_->display, impl_->surface, impl_->surface, impl_->context)) return true;
  log(LogLevel::Error, "%s", eglErrorText("eglMakeCurrent").c_str());
  return false;
}

bool GLContext::isCurrent() const {
  return !impl_->ended && eglGetCurrentContext() == impl_->context;
}

const std::string& GLContext::renderer() const {
  return impl_->renderer;
}
const std::string& GLContext::version() const {
  return impl_->version;
}

bool GLContext::hasExtension(const std::string& name) const {
  return !name.empty() && impl_->extensions.find(" " + name + " ") != std::string::npos;
}

}  // namespace kit
