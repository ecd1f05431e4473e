#pragma once

#include <memory>
#include <string>

namespace kit {

// The process's one OpenGL ES 2.0 context (the platform's EAGLContext), made through EGL on
// Mesa's surfaceless platform: it has no window surface of its own, everything is drawn into
// framebuffer objects (GL views, render targets) whose pixels the host composites. That works
// the same with and without a display. Created on first use on the calling thread, which must
// be the main thread, and kept current there for the life of the process. At exit it is ended
// with its EGL display, so that the driver's threads (Mesa's llvmpipe rasterisers) are joined
// before the process ends, and nothing is left running while exit handlers (the leak checker's
// among them) do their work.
class GLContext {
 public:
  // The context, created (and made current) on the first call; null when EGL could not give an
  // OpenGL ES 2.0 context (creationError() says why). Later calls answer the same.
  static GLContext* shared();
  static const std::string& creationError();
  // Ends the shared context: released and destroyed, the display terminated and the thread's
  // EGL state released. Runs by itself at exit (registered on creation); only on the thread
  // that made the context, in the process that made it (a forked child has none of the driver's
  // threads to join). The object stays, but cannot be made current any more.
  static void endShared();

  ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  // Makes the context current on the calling thread (nothing to do when it already is).
  bool makeCurrent();
  bool isCurrent() const;
  // The GL_RENDERER and GL_VERSION strings, read at creation.
  const std::string& renderer() const;
  const std::string& version() const;
  // Whether the GL implementation lists `name` (e.g. "GL_EXT_texture_rg").
  bool hasExtension(const std::string& name) const;

  struct Impl;

 private:
  explicit GLContext(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit
