/*
 * Runs the shared converter front end with the palette converter's table; its result becomes the
 * exit status.
 */
#include "trimbel/trimbel.h"

int main(int argc, char** argv) {
  return converters::RunConverter(trimbel::kConverter, argc, argv);
}
