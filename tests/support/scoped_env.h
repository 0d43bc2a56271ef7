// An environment variable set for one test: what was there before (a value,
// or nothing) is put back when the guard goes, also when a failed check
// left the test early, so that the next test finds the environment it was
// started with.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

namespace test_support {

// Sets or removes a variable of the process's environment, on every
// system the tests run on.
#ifdef _WIN32
inline void SetEnvironmentValue(const char* name, const char* value) { ::_putenv_s(name, value); }
inline void UnsetEnvironmentValue(const char* name) { ::_putenv_s(name, ""); }
#else
inline void SetEnvironmentValue(const char* name, const char* value) { ::setenv(name, value, 1); }
inline void UnsetEnvironmentValue(const char* name) { ::unsetenv(name); }
#endif

class ScopedEnv {
 public:
  // A null value unsets the variable.
  ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* before = ::getenv(name_.c_str())) before_ = before;
    Set(value);
  }
  ~ScopedEnv() { Set(before_ ? before_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const char* value) const {
    if (value != nullptr) {
      SetEnvironmentValue(name_.c_str(), value);
    } else {
      UnsetEnvironmentValue(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> before_;
};

}  // namespace test_support
