// Runs the loopback file server over a folder until it is told to stop (SIGINT or SIGTERM),
// for load tests from outside the process.
//
//   file_server_host ROOT PORT [THREADS]

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "kit/net/FileServer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ROOT PORT [THREADS]\n", argv[0]);
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's threads inherit the mask

  kit::net::FileServer server;
  server.setDocumentRoot(argv[1]);
  server.setPort(std::atoi(argv[2]));
  if (argc > 3) server.setThreadCount(std::atoi(argv[3]));
  kit::Error error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "%s\n", error.message.c_str());
    return 1;
  }
  std::printf("listening on 127.0.0.1:%d\n", server.listeningPort());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  server.stop();
  return 0;
}
