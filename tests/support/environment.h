// Setting and removing environment variables in tests, on every platform.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace pellrun::testing {

inline void SetEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void UnsetEnvironment(const std::string& name) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), "");  // an empty value removes the variable
#else
    ::unsetenv(name.c_str());
#endif
}

// Sets (or, with nullopt, removes) a variable for the scope and restores the old state after.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) saved_ = old;
        if (value) {
            SetEnvironment(name_, *value);
        } else {
            UnsetEnvironment(name_);
        }
    }
    ~ScopedEnvironment() {
        if (saved_) {
            SetEnvironment(name_, *saved_);
        } else {
            UnsetEnvironment(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace pellrun::testing
