#include "brakto/brakto.h"
#include "platform/run.h"

int main() {
  return platform::RunProgram("brakto", brakto::Body);
}
