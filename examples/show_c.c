/*
    Shows logo.h in the colours of logopal.h in mode 13h, as a DOS program does. The two headers
    come from the converters' c form, run in testvorn/:
        brakto -f c -o logo.h -n Logo -r 57,50,262,103 logo.pcx
        trimbel -f c -o logopal.h -n LogoPalette logo.pcx
    Turbo C and Borland C++ compile it as it is (the screen, the colour table's ports and the
    BIOS through dos.h). Elsewhere (gcc on Linux) there is no such screen, so the program writes
    the palette's and the picture's bytes, one a line, as it would copy them to the colour table
    and the screen; a test of the toolkit compiles it with gcc -std=c89 -pedantic -Wall -Werror
    and compares them with the picture.
*/
#include <stdio.h>

#include "logo.h"
#include "logopal.h"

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
  int row, i;
  VideoMode(0x13);
  outportb(0x3C8, 0);
  for (i = 0; i < LogoPaletteSize; ++i) outportb(0x3C9, LogoPalette[i]);
  /* The picture at the screen's top left corner, row by row. */
  for (row = 0; row < LogoHeight; ++row) {
    _fmemcpy(screen + row * 320, Logo + row * LogoWidth, LogoWidth);
  }
  getchar();
  VideoMode(3);
  return 0;
}
#else
int main(void) {
  long i;
  for (i = 0; i < LogoPaletteSize; ++i) printf("%d\n", LogoPalette[i]);
  for (i = 0; i < LogoSize; ++i) printf("%d\n", Logo[i]);
  return 0;
}
#endif
