// A program run on a pseudo-terminal, as a user at a terminal would run it (POSIX only): keys
// go to the master side, the screen's bytes come back from it, and the terminal's settings can
// be read at any time through the slave side, which the session keeps open.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

namespace e2e {

class PtySession {
  public:
    struct Options {
        std::string program;  // native path
        std::string argv0;    // program when empty
        std::vector<std::string> arguments;
        std::string workDir;
        std::string tempDir;
        std::string typedAhead;       // written to the terminal before the program starts
        bool echoBeforeStart = true;  // the terminal's echo setting when the program starts
    };

    explicit PtySession(const Options& options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    bool started() const { return child_ > 0; }
    // Types keys at the terminal.
    void Type(const std::string& keys);
    // Reads the screen until text has appeared in it or the program has ended. true when it
    // appeared. (A generous limit keeps a hung program from hanging the test.)
    bool WaitFor(const std::string& text);
    // Reads the screen until the program ends; answers its exit status, or 128 + the signal.
    int WaitForExit();
    void Signal(int signal);
    // Everything the program wrote, with the terminal's "\r\n" turned into "\n".
    std::string Screen() const;
    // The terminal's settings now, and as they were when the program started.
    struct termios Settings() const;
    const struct termios& settingsAtStart() const { return start_; }

  private:
    // Reads what is there, waiting at most waitMs; false at the end of the output.
    bool ReadSome(int waitMs);
    // Reads everything that is there without waiting.
    void Drain();
    // Notes the program's end, if it has ended. true once it has.
    bool Reap();

    int master_ = -1;
    int slave_ = -1;
    pid_t child_ = -1;
    int status_ = -1;
    std::string raw_;
    struct termios start_ = {};
};

}  // namespace e2e
