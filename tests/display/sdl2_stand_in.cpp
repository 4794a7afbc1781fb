// A shared library under SDL2's file name that is not SDL2, as a broken installation leaves one:
// a program that finds it must run on without a window.
extern "C" int vgapas_sdl2_stand_in() {
  return 0;
}
