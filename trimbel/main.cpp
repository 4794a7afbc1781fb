#include "converters/options.h"
#include "platform/run.h"
#include "trimbel/trimbel.h"

int main(int argc, char** argv) {
  trimbel::StartRun();
  const int code = converters::ParseArguments(converters::kTrimbel, argc, argv);
  if (code != converters::kGoOn) return code;
  return platform::RunProgram("trimbel", trimbel::Body);
}
