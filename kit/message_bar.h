#pragma once
// Prompts and messages on the bottom line, centred lines on the screen and the printer, and
// trimming. These write with the ordinary text output in the current colours.
#include <cstdint>

#include "kit/display_scheme.h"
#include "kit/text.h"
#include "pc/machine.h"

namespace kit {

constexpr int16_t kMessageRow = 25;

void CENTER80(pc::Machine& pc, int16_t row, const Text& text);
void CENTERHELP(pc::Machine& pc, int16_t row, const Text& text);
void SHOWMSG(pc::Machine& pc, int16_t row, int16_t fg, int16_t bg, const Text& text);
Text TRIM(const Text& text);

// The printer of the first parallel port, with the column counter that centring needs.
class Printer {
  public:
    explicit Printer(pc::Machine& pc) : pc_(pc) {}
    void print(const Text& text);  // no line end
    void tab(int column);          // advances to the column (columns count from 1)
    void line_end();
    void form_feed();

  private:
    pc::Machine& pc_;
    int column_ = 1;
};

void LCENTER(Printer& printer, const Text& text);

// A tone of the PC speaker: hz for ticks of 1/18.2 s.
struct Tone {
    double hz, ticks;
};

// The bottom line of every screen in the run's colours: a message or question in the normal
// colours, one in the reversed colours, and an alert (a tone, then the reversed message) for
// what the user must put right.
class MessageBar {
  public:
    MessageBar(pc::Machine& pc, const DisplayScheme& scheme) : pc_(pc), scheme_(scheme) {}
    void show(const Text& text) const;
    void show_reversed(const Text& text) const;
    void alert(Tone tone, const Text& text) const;

  private:
    pc::Machine& pc_;
    const DisplayScheme& scheme_;
};

}  // namespace kit
