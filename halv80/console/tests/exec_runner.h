// In a forked child: halv80c (or another runner) started with `args`, PATH
// set to `path` and the registry in `registry`, as the session tests start
// it. Never returns: a failed exec ends the child with status 127.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

[[noreturn]] inline void exec_runner(const std::string& runner, const std::vector<std::string>& args,
                                     const std::string& path, const std::string& registry) {
  setenv("PATH", path.c_str(), 1);
  setenv("HALV80_REGISTRY_DIR", registry.c_str(), 1);
  std::vector<char*> argv{const_cast<char*>(runner.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(runner.c_str(), argv.data());
  _exit(127);
}
