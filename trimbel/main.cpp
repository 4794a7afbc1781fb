#include "platform/run.h"
#include "trimbel/trimbel.h"

int main() {
  return platform::RunProgram("trimbel", trimbel::Body);
}
