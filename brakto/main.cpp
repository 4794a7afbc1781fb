/*
 * Runs the shared converter frame with the picture converter's description.
 */
#include "brakto/brakto.h"

int main(int argc, char** argv) {
  return converters::RunConverter(brakto::kConverter, argc, argv);
}
