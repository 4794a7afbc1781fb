#include "brakto/brakto.h"
#include "converters/options.h"
#include "platform/run.h"

int main(int argc, char** argv) {
  brakto::StartRun();
  const int code = converters::ParseArguments(converters::kBrakto, argc, argv);
  if (code != converters::kGoOn) return code;
  return platform::RunProgram("brakto", brakto::Body);
}
