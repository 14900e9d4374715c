// A pseudo-terminal pair for tests: the port under test opens the slave path, the test talks on
// the master side as the far end of the line would.
#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "tests/support/line_end.h"

namespace pellrun::testing {

class PtyPair : public LineEnd {
  public:
    PtyPair() : PtyPair(OpenRawPty()) {}

    const std::string& SlavePath() const { return slavePath_; }

  private:
    struct Opened {
        int master = -1;
        std::string slavePath;
    };
    static Opened OpenRawPty() {
        Opened opened;
        int slave = -1;
        char name[256] = {};
        termios raw{};
        ::cfmakeraw(&raw);
        if (::openpty(&opened.master, &slave, name, &raw, nullptr) == 0) {
            opened.slavePath = name;
            ::close(slave);  // the port under test opens it by path
        }
        return opened;
    }
    explicit PtyPair(Opened opened) : LineEnd(Adopt{opened.master}), slavePath_(opened.slavePath) {}

    std::string slavePath_;
};

}  // namespace pellrun::testing
