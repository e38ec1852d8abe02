/*
 * Runs the database server as a child node process for the length of a test. start() looks for the
 * script, picks a port and tries launch() up to five times; launch() hands port and account over
 * in the environment and waits for the ready line on a pipe that carries the child's output.
 * stop() ends the child and closes the pipe, also after a failed attempt. Call it before starting
 * again, since launch() overwrites the process id and the pipe.
 */
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support
{

// The MongoDB wire-protocol server of the online tests (scripts/testdb), started on a free
// loopback port with SCRAM authentication on for one user, and stopped (SIGTERM) on destruction.
// The server's folder comes from $PEXARO_TESTDB_DIR, else from the build (PEXARO_TESTDB_DIR).
// start() fails with a message naming scripts/setup.sh when the server is not installed.
class TestDbServer
{
public:
    TestDbServer() = default;
    ~TestDbServer() { stop(); }
    TestDbServer(const TestDbServer&) = delete;
    TestDbServer& operator=(const TestDbServer&) = delete;

    static std::string folder()
    {
        if (const char* dir = std::getenv("PEXARO_TESTDB_DIR"); dir && *dir)
            return dir;
#ifdef PEXARO_TESTDB_DIR
        return PEXARO_TESTDB_DIR;
#else
        return std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.cache/pexaro/testdb";
#endif
    }

    // Starts the server; false with `error` set when it is not installed or does not come up.
    bool start(std::string& error)
    {
        const std::string script = folder() + "/server.mjs";
        struct stat info = {};
        if (::stat(script.c_str(), &info) != 0)
        {
            error = "the test database server is not installed (" + script +
                    " is missing): run scripts/setup.sh, which installs it from npm";
            return false;
        }
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            // Another process can take the port between this check and the server's own bind, so
            // each attempt asks for a new one.
            mPort = freePort();
            if (launch(script, error))
                return true;
            stop();
        }
        return false;
    }

    void stop()
    {
        if (mPid > 0)
        {
            ::kill(mPid, SIGTERM);
            int status = 0;
            // Waits up to about 3 s (300 times 10 ms) for a clean exit; waitpid gives 0 while the
            // child still runs.
            for (int i = 0; i < 300 && ::waitpid(mPid, &status, WNOHANG) == 0; ++i)
                ::usleep(10000);
            // Once the loop has reaped the child this gives -1, not 0, so SIGKILL goes only to one
            // that is still running.
            if (::waitpid(mPid, &status, WNOHANG) == 0)
            {
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, &status, 0);
            }
            mPid = -1;
        }
        if (mOutput >= 0)
        {
            ::close(mOutput);
            mOutput = -1;
        }
    }

    int port() const
    {
        return mPort;
    }
    // The account the server accepts (users of the "admin" database).
    const std::string& user() const
    {
        return mUser;
    }
    const std::string& password() const
    {
        return mPassword;
    }
    static const char* authDatabase()
    {
        return "admin";
    }

private:
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, which makes bind choose an unused one;
        // getsockname then tells which.
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        const int port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    bool launch(const std::string& script, std::string& error)
    {
        int pipeFds[2];
        // O_CLOEXEC keeps the original pipe ends out of the child; the dup2 copies on its stdout
        // and stderr lack the flag and survive.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        std::vector<std::string> env;
        // Inherited values of the two variables are dropped, so the child sees only those added
        // below.
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("PORT=", 0) != 0 && std::string(*e).rfind("CONGO_USERS=", 0) != 0)
                env.emplace_back(*e);
        env.push_back("PORT=" + std::to_string(mPort));
        env.push_back("CONGO_USERS=" + mUser + ":" + mPassword);
        // These pointers lead into the strings of env, which must not change from here until the
        // spawn.
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string node = "node";
        std::vector<char*> argv = {node.data(), const_cast<char*>(script.c_str()), nullptr};
        const int spawned = ::posix_spawnp(&mPid, "node", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        mOutput = pipeFds[0];
        if (spawned != 0)
        {
            // Keeps stop() from signalling a process id that was never set.
            mPid = -1;
            error = "node could not be started: run scripts/setup.sh";
            return false;
        }
        // Ready when it prints its "listening" line (about 0.6 s).
        std::string output;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < limit)
        {
            pollfd waiting = {mOutput, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0)
                continue;
            char buffer[512];
            const ssize_t got = ::read(mOutput, buffer, sizeof(buffer));
            // The parent has closed its write end, so a child that dies early shows up here as end
            // of file and the wait ends before the limit.
            if (got <= 0)
                break;
            // A read can end in the middle of the word, so the search covers all output so far.
            output.append(buffer, size_t(got));
            if (output.find("listening") != std::string::npos)
                return true;
        }
        error = "the test database server did not start: " + output;
        return false;
    }

    pid_t mPid = -1;
    int mOutput = -1;
    int mPort = 0;
    std::string mUser = "pexaro-test";
    std::string mPassword = "pw-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand());
};

} // namespace testing_support
