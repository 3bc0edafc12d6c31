// The report of the check programs run under Wine (os_layer_check.exe, folder_dialog_check.exe):
// a line "ok - WHAT" or "FAIL - WHAT" per check, flushed at once so that a program that hangs
// or dies still shows how far it got, then "N failure(s)"; the exit code is N.
#pragma once

#include <cstdio>
#include <string>

namespace zeq::checks {

inline int failures = 0;

inline void check(bool passed, const std::string& what) {
  std::printf("%s - %s\n", passed ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!passed) ++failures;
}

// The last line of the report; returns the exit code.
inline int report_end() {
  std::printf("%d failure(s)\n", failures);
  return failures;
}

}  // namespace zeq::checks
