// Shared libraries loaded at run time, for the parts of the platform that most runs never reach: a
// program that linked them would load them, and the libraries they need, at every start. Each is
// opened with local binding, so nothing else in the process binds to its symbols by chance, and
// kept to the end of the process.
#pragma once

namespace platform {

// The library `file` (a soname, looked up as the dynamic loader looks up a program's libraries);
// null when it cannot be loaded.
void* OpenSharedLibrary(const char* file);

// The address of `name` in `library`; null when it is not there.
void* FindSharedSymbol(void* library, const char* name);

// Looks up `name` into `slot`, a pointer of the function's own type; false when it is not there.
template <typename Function>
bool FindFunction(void* library, const char* name, Function& slot) {
  void* symbol = FindSharedSymbol(library, name);
  slot = reinterpret_cast<Function>(symbol);
  return symbol != nullptr;
}

// Lets go of a library that was opened but turned out to lack something.
void CloseSharedLibrary(void* library);

// Loads `file` and fills `table`, a struct of function pointers, with `find(library, table)`, which
// looks each function up and says whether every one was there. False, with `table` left empty and
// the library let go again, when the file cannot be loaded or lacks a function.
template <typename Table, typename Find>
bool LoadFunctions(const char* file, Table& table, Find find) {
  table = Table{};
  void* library = OpenSharedLibrary(file);
  if (library == nullptr) return false;
  Table found;
  if (!find(library, found)) {
    CloseSharedLibrary(library);
    return false;
  }
  table = found;
  return true;
}

// The process's table for `file`, loaded by LoadFunctions at the first call and kept to the end of
// the process (a library that is not there now will not be there later in the run); null when it
// cannot be loaded or lacks a function. Each call site, with its own `find`, has a table of its
// own.
template <typename Table, typename Find>
const Table* LoadedOnce(const char* file, Find find) {
  static Table table;
  static const bool loaded = LoadFunctions(file, table, find);
  return loaded ? &table : nullptr;
}

}  // namespace platform
