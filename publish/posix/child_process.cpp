// Other programs on POSIX: posix_spawnp with pipes to their standard input and
// output, both served by one poll loop so that neither side waits on the other.
#include "publish/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Owns the two ends of a pipe, each closed at most once.
class Pipe {
public:
    Pipe() = default;
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // Returns 0, or the errno when the pipe can't be made.
    int Open()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return errno;
        readEnd = ends[0];
        writeEnd = ends[1];
        return 0;
    }
    void CloseRead()
    {
        if (readEnd >= 0)
            close(readEnd);
        readEnd = -1;
    }
    void CloseWrite()
    {
        if (writeEnd >= 0)
            close(writeEnd);
        writeEnd = -1;
    }

    int readEnd = -1;
    int writeEnd = -1;
};

// Owns a started child: the destructor waits for it, so none is left behind.
class Child {
public:
    Child() = default;
    ~Child()
    {
        int ignored;
        Wait(ignored);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the child to end. Returns a ChildResult; status as RunChild gives it.
    int Wait(int& status)
    {
        if (pid <= 0)
            return kChildNotStarted;
        int raw = 0;
        pid_t got;
        while ((got = waitpid(pid, &raw, 0)) < 0 && errno == EINTR) {
        }
        pid = -1;
        if (got < 0)
            return kChildNotStarted;
        if (WIFSIGNALED(raw)) {
            status = WTERMSIG(raw);
            return kChildSignalled;
        }
        status = WEXITSTATUS(raw);
        return kChildExited;
    }

    pid_t pid = -1;
};

// Owns a set of file actions and attributes for posix_spawnp.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Ignores SIGPIPE while it lives: a child that ends without reading all its
// input must give a write error here, not end korvan-publish.
class PipeSignalIgnored {
public:
    PipeSignalIgnored()
    {
        sigaction(SIGPIPE, nullptr, &before);
        signal(SIGPIPE, SIG_IGN);
    }
    ~PipeSignalIgnored() { sigaction(SIGPIPE, &before, nullptr); }
    PipeSignalIgnored(const PipeSignalIgnored&) = delete;
    PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

private:
    struct sigaction before;
};

// Writes what is left of input to fd without blocking and reads what fd
// offers into output until the child closes its output and input is all
// written. Returns 0, or the errno of a failed poll or read.
int Exchange(Pipe& in, Pipe& out, const std::string& input, std::string* output)
{
    size_t written = 0;
    if (in.writeEnd >= 0)
        fcntl(in.writeEnd, F_SETFL, fcntl(in.writeEnd, F_GETFL) | O_NONBLOCK);
    if (input.empty())
        in.CloseWrite();
    while (in.writeEnd >= 0 || out.readEnd >= 0) {
        pollfd fds[2] = {{in.writeEnd, POLLOUT, 0}, {out.readEnd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (fds[0].revents != 0) {
            ssize_t n = write(in.writeEnd, input.data() + written, input.size() - written);
            if (n > 0)
                written += (size_t)n;
            // A child that stopped reading (EPIPE) tells by its exit status.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                in.CloseWrite();
        }
        if (fds[1].revents != 0) {
            char buffer[65536];
            ssize_t n = read(out.readEnd, buffer, sizeof buffer);
            if (n > 0)
                output->append(buffer, (size_t)n);
            else if (n == 0)
                out.CloseRead();
            else if (errno != EAGAIN && errno != EINTR)
                return errno;
        }
    }
    return 0;
}

}  // namespace

std::string ChildProcessesUnavailable()
{
    return std::string();
}

int RunChild(const std::vector<std::string>& argv, const std::string& input, std::string* output, int& status,
             std::string& why)
{
    Child child;   // declared first: its wait comes after the pipes are closed
    Pipe in, out;
    int error = in.Open();
    if (error == 0 && output != nullptr)
        error = out.Open();
    if (error != 0) {
        why = strerror(error);
        return kChildNotStarted;
    }
    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, in.readEnd, STDIN_FILENO);
    if (output != nullptr)
        posix_spawn_file_actions_adddup2(&setup.actions, out.writeEnd, STDOUT_FILENO);
    // The child starts with SIGPIPE as the system sets it, whatever korvan-publish does with it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    PipeSignalIgnored quiet;
    error = posix_spawnp(&child.pid, args[0], &setup.actions, &setup.attributes, args.data(), environ);
    in.CloseRead();
    out.CloseWrite();
    if (error != 0) {
        child.pid = -1;
        why = strerror(error);
        return kChildNotStarted;
    }
    error = Exchange(in, out, input, output);
    in.CloseWrite();
    out.CloseRead();
    int result = child.Wait(status);
    if (error != 0 && result == kChildExited && status == 0) {
        why = strerror(error);
        return kChildNotStarted;
    }
    return result;
}
