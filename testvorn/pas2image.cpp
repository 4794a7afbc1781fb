// pas2image: the build step that turns a generated Pascal procedure into its code image.
//
//   pas2image INPUT.PAS PROCEDURE OUTPUT.h
//
// Reads INPUT.PAS as the converters write it, checks that it holds procedure PROCEDURE, and writes
// the header OUTPUT.h defining testvorn::code::PROCEDURE. On anything it does not understand it
// writes "INPUT.PAS:LINE: message" to the standard error, leaves OUTPUT.h as it was and exits
// with 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "testvorn/pasimage.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: pas2image INPUT.PAS PROCEDURE OUTPUT.h\n";
    return 2;
  }
  const std::string input = argv[1];
  const std::string name = argv[2];
  const std::string output = argv[3];

  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << input << ": cannot be read: " << std::strerror(errno) << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();

  const pasimage::ReadResult read = pasimage::ReadGenerated(text.str(), name);
  if (!read.procedure) {
    std::cerr << input << ":" << read.fault.line << ": " << read.fault.message << "\n";
    return 1;
  }

  const std::string source = pasimage::CodeImageSource(
      *read.procedure, name, std::filesystem::path(input).filename().string());
  const std::string temp = output + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) {
      std::cerr << output << ": cannot be written\n";
      std::remove(temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), output.c_str()) != 0) {
    std::cerr << output << ": cannot be written: " << std::strerror(errno) << "\n";
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
