/* Reads the pieces of a trimming run through their table, as a C program of a game would: for
   each entry its width, height, x and y, then its bytes in hex, a line each. With TRIM_BIN the
   bin file out.bin through the table of --table (table.h), else the c form's out.h. */
#include <stdio.h>

#ifdef TRIM_BIN
#include "table.h"
#else
#include "out.h"
#endif

int main(void) {
  int i;
#ifdef TRIM_BIN
  static unsigned char bin[1 << 20];
  unsigned long length;
  FILE *f = fopen("out.bin", "rb");
  if (f == NULL) return 1;
  length = (unsigned long)fread(bin, 1, sizeof bin, f);
  fclose(f);
#endif
  for (i = 0; i < TCount; ++i) {
    const struct TEntry *e = &TTable[i];
    const unsigned char *bytes;
    unsigned long count;
    unsigned long k;
#ifdef TRIM_BIN
    if (e->offset + e->size > length) return 2;
    bytes = bin + e->offset;
    count = e->size;
#else
    bytes = e->data;
    count = (unsigned long)e->width * (unsigned long)e->height;
#endif
    printf("%d %d %d %d", e->width, e->height, e->x, e->y);
    for (k = 0; k < count; ++k) printf(" %02x", bytes[k]);
    printf("\n");
  }
  return 0;
}
