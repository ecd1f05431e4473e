// The floor that startup_bench compares the app with: a bare SDL2 program that opens a window
// of the app's size (375x667 points at zoom 1), presents one cleared frame in the app's grey,
// says so on stdout and exits. Software renderer, as the app's window host uses.
#include <SDL.h>
#include <stdio.h>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "startup_bare_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("startup_bare_sdl", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 375, 667, SDL_WINDOW_SHOWN);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : NULL;
  if (!renderer) {
    fprintf(stderr, "startup_bare_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetRenderDrawColor(renderer, 239, 239, 239, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  printf("frame presented\n");
  fflush(stdout);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
