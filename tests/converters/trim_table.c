/* Reads the bin file of a trimming run through its table, as a C program of a game would: for
   each entry its width, height, x and y, then its bytes in hex, a line each. */
#include <stdio.h>
#include <stdlib.h>
#include "table.h"

int main(void) {
  static unsigned char bin[1 << 20];
  FILE *f = fopen("out.bin", "rb");
  size_t length;
  int i;
  if (f == NULL) return 1;
  length = fread(bin, 1, sizeof bin, f);
  fclose(f);
  for (i = 0; i < TCount; ++i) {
    const struct TEntry *e = &TTable[i];
    unsigned long k;
    if (e->offset + e->size > length) return 2;
    printf("%d %d %d %d", e->width, e->height, e->x, e->y);
    for (k = 0; k < e->size; ++k) printf(" %02x", bin[e->offset + k]);
    printf("\n");
  }
  return 0;
}
