// Runs a program with an argument list and answers its exit status and
// output (no shell).
#pragma once
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace tavlo::test {

struct TRunResult {
  int status = -1;  // exit status, -1 when it could not be run
  std::string output;
};

inline bool ToolAvailable(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // With "/usr/bin:/bin" the entries are cut at 0 to 8 and 9 to 13; start then becomes 14, past
  // the size of 13, and the loop ends.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (::access((dirs.substr(start, end - start) + "/" + tool).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The list is taken by value because argv needs writable strings that outlive the spawn. It must
// hold at least the program name.
inline TRunResult RunProgram(std::vector<std::string> args) {
  TRunResult result;
  int pipefd[2];
  if (::pipe(pipefd) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  if (spawned == 0) {
    char buffer[4096];
    // Read to the end before waiting: a child that fills the pipe would block, and waiting first
    // would never return. The end comes only because the parent's write end is already closed.
    for (ssize_t got; (got = ::read(pipefd[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, got);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and counts as 128; a failed spawn keeps -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  ::close(pipefd[0]);
  return result;
}

}  // namespace tavlo::test
