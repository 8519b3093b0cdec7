#pragma once
// Standard output and error, where they are the console, written to it as text. The C library
// hands a console its bytes one write at a time, which breaks every character beyond ASCII in
// two (the console takes each write in its code page) and is slow. While ConsoleStreams lives,
// the descriptors among 1 and 2 that are the console write into a pipe instead, and a thread of
// its own writes what comes out of it to the console with WriteConsoleW: in UTF-16, whatever
// the console's code page, and a line or more at a time. A pipe or a file keeps the bytes as
// they are.
namespace pc {

class ConsoleStreams {
  public:
    // Takes standard output and error over where they are the console; where neither is,
    // nothing is done.
    ConsoleStreams();
    // Every byte written reaches the console first, and the descriptors are its own again.
    ~ConsoleStreams() { stop(); }
    ConsoleStreams(const ConsoleStreams&) = delete;
    ConsoleStreams& operator=(const ConsoleStreams&) = delete;

    // While the program's own screen is up the text written so far is on the user's screen,
    // and what comes after it waits for resume(), which takes the streams over again.
    void pause() { stop(); }
    void resume() { start(); }

  private:
    void start();
    void stop();

    // Windows' handles, as void* so that this header needs no windows.h.
    void* console_ = nullptr;  // where the text goes
    void* reader_ = nullptr;   // the pipe's end the thread reads
    void* thread_ = nullptr;
    int saved_[2] = {-1, -1};  // descriptors 1 and 2 as they were, where they are the console
    bool taken_[2] = {false, false};
};

}  // namespace pc
