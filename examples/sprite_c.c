/*
    Draws the compiled sprite of hero.h over the background of back.h, as a DOS game draws a
    sprite: the pixels of the key (index 0, the black around the logo) are left as they are.
    The headers come from the converter's c form, run in testvorn/:
        brakto -f c -o back.h -n Back -r 0,0,319,199 logo.pcx
        brakto -f c -o hero.h -n Hero -r 57,50,88,81 --key 0 --sprite compiled logo.pcx
    Turbo C and Borland C++ compile it in the large memory model (-ml), where DrawHero's pointer
    reaches the screen. Elsewhere (gcc on Linux) there is no such screen, so the program draws
    into a buffer and writes its bytes, one a line; a test of the toolkit compiles it with
    gcc -std=c89 -pedantic -Wall -Werror and compares them with Pillow's composite.
*/
#include <stdio.h>
#include <string.h>

#include "back.h"
#include "hero.h"

/* Where the sprite's top-left pixel goes. */
#define HERO_X 100
#define HERO_Y 60

#ifdef __TURBOC__
#include <dos.h>
#include <mem.h>

static void VideoMode(unsigned char mode) {
  union REGS r;
  r.h.ah = 0;
  r.h.al = mode;
  int86(0x10, &r, &r);
}

int main(void) {
  unsigned char far* screen = (unsigned char far*)MK_FP(0xA000, 0);
  VideoMode(0x13);
  _fmemcpy(screen, Back, BackSize);
  DrawHero(screen + HERO_Y * 320 + HERO_X, 320);
  getchar();
  VideoMode(3);
  return 0;
}
#else
static unsigned char screen[64000];

int main(void) {
  long i;
  memcpy(screen, Back, BackSize);
  DrawHero(screen + HERO_Y * 320 + HERO_X, 320);
  for (i = 0; i < 64000; ++i) printf("%d\n", screen[i]);
  return 0;
}
#endif
