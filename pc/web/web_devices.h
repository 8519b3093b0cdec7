#pragma once
// The page's speaker, printer and storage: Web Audio, the browser's print dialog and a text
// download, and the browser's own storage for a card kept with --card.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/devices.h"

namespace pc {

// Plays the speaker's samples, made by `synthesise` at `rate`, through Web Audio once the
// page may sound (after the first key, as browsers require); silent until then, with the
// same timing.
class WebSpeaker : public Speaker {
  public:
    using Synthesise = std::function<std::vector<int16_t>(const std::vector<Note>&)>;
    WebSpeaker(Synthesise synthesise, int rate) : synthesise_(std::move(synthesise)), rate_(rate) {}
    double start(const std::vector<Note>& notes) override;

  private:
    Synthesise synthesise_;
    int rate_;
};

// Shows each finished sheet, as `to_text` makes it of the printer's bytes, in the page's
// print view: the browser's print dialog, and a download of the text named `file_name`.
class WebPrinter : public PrinterSink {
  public:
    using ToText = std::function<std::string(std::string_view)>;
    WebPrinter(ToText to_text, std::string file_name)
        : to_text_(std::move(to_text)), file_name_(std::move(file_name)) {}
    void write(std::string_view bytes) override { job_.append(bytes); }
    PrintOutcome finish_job(const JobInterrupts& interrupts) override;

  private:
    ToText to_text_;
    std::string file_name_;
    std::string job_;
};

// What the print view is called on the message bar: "The order sheet went to the print view."
inline constexpr std::string_view kPrintView = "the print view";

// A text kept in the browser's storage under a key: read whole, and grown by whole texts,
// read again before each change so that another tab's rows are kept. Empty, or why not (the
// browser's storage blocked, or full).
std::string stored_text(const std::string& key, std::string& text);
std::string append_stored(const std::string& key, std::string_view text);
std::string set_stored(const std::string& key, std::string_view text);

}  // namespace pc
