// A PostgreSQL server of a test's own, from Debian's postgresql package: a new cluster in a
// temporary folder, listening on a unix socket in that folder only (no TCP port), started and
// stopped with pg_ctl. PostgreSQL refuses to run as root, so under root (CI) the cluster belongs
// to "nobody" and its programs run through runuser.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace pellrun::testing {

class PostgresServer {
  public:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin";

    static bool Available() { return std::filesystem::exists(std::string(kBin) + "/initdb"); }

    // Creates the cluster; Start() it before use. `log` says what went wrong.
    PostgresServer() {
        data_ = folder_.Path() / "data";
        if (::geteuid() == 0) {
            // The cluster's folder must belong to the user that runs the server.
            RunProcess({"/bin/chown", "nobody:nogroup", folder_.Path().string()});
        }
        const ProcessResult made = Run({std::string(kBin) + "/initdb", "-D", data_.string(), "-A",
                                        "trust", "-U", "pellrun", "--no-sync", "-E", "UTF8"});
        created_ = made.exitCode == 0;
        log_ = made.out + made.err;
    }
    ~PostgresServer() { Stop(); }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool Created() const { return created_; }
    const std::string& Log() const { return log_; }

    bool Start() {
        if (running_) return true;
        const ProcessResult started = Run(
            {std::string(kBin) + "/pg_ctl", "-D", data_.string(), "-w", "-t", "60", "-l",
             (folder_.Path() / "server.log").string(), "-o",
             "-k " + folder_.Path().string() + " -c listen_addresses='' -c fsync=off", "start"});
        running_ = started.exitCode == 0;
        if (!running_) log_ += started.out + started.err;
        return running_;
    }

    void Stop() {
        if (!running_) return;
        Run({std::string(kBin) + "/pg_ctl", "-D", data_.string(), "-w", "-m", "fast", "stop"});
        running_ = false;
    }

    // Stops every process of the server (SIGSTOP) or lets them go on (SIGCONT): a server that
    // takes connections and never answers.
    void Freeze() { Signal(SIGSTOP); }
    void Thaw() { Signal(SIGCONT); }

    // postgresql:// URL of the cluster's "postgres" database as the user pellrun.
    std::string Url() const {
        return "postgresql:///postgres?host=" + folder_.Path().string() + "&user=pellrun";
    }

    // Runs psql with `sql`; its output (unaligned, tuples only).
    std::string Query(const std::string& sql) const {
        return RunProcess({std::string(kBin) + "/psql", "-X", "-A", "-t", "-h",
                           folder_.Path().string(), "-U", "pellrun", "-d", "postgres", "-c", sql})
            .out;
    }

  private:
    // The postmaster (its pid heads postmaster.pid) and every process it started.
    void Signal(int signal) const {
        std::ifstream pidFile(data_ / "postmaster.pid");
        pid_t postmaster = 0;
        if (!(pidFile >> postmaster) || postmaster <= 0) return;
        std::vector<pid_t> server = {postmaster};
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // "pid (name) state ppid ...": the name may hold blanks, the last ')' ends it.
            const auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            pid_t parent = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
                parent == postmaster)
                server.push_back(std::stoi(entry.path().filename().string()));
        }
        for (const pid_t pid : server)
            ::kill(pid, signal);
    }

    // Runs a server program with its output in a file: the server that pg_ctl leaves running
    // would keep a pipe open for as long as it runs.
    ProcessResult Run(std::vector<std::string> command) const {
        if (::geteuid() == 0)
            command.insert(command.begin(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
        const std::string output = (folder_.Path() / "command.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& argument : command)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ProcessResult result;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        std::ifstream in(output);
        result.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return result;
    }

    TempFolder folder_;
    std::filesystem::path data_;
    bool created_ = false;
    bool running_ = false;
    std::string log_;
};

// One server shared by a test suite: made in SetUpTestSuite, none (and the suite's tests skip)
// when the postgresql package is missing; a server that does not start fails the suite.
inline PostgresServer* StartSuiteServer() {
    if (!PostgresServer::Available()) return nullptr;
    auto server = std::make_unique<PostgresServer>();
    if (!server->Created() || !server->Start()) {
        ADD_FAILURE() << "PostgreSQL did not start: " << server->Log();
        return nullptr;
    }
    return server.release();
}

inline constexpr const char* kNoPostgresServer = "no PostgreSQL server (the postgresql package)";

}  // namespace pellrun::testing
