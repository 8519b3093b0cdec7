#include "pc/web/web_devices.h"

#include <emscripten.h>

#include <cstdlib>

// Returns the seconds the samples take, played or not.
EM_JS(double, web_play, (const int16_t* samples, int count, int rate),
      { return Module.page.play(HEAP16.subarray(samples >> 1, (samples >> 1) + count), rate); });
EM_JS(void, web_print, (const char* text, const char* file_name),
      { Module.page.print(UTF8ToString(text), UTF8ToString(file_name)); });
// A malloc'd copy of the stored text after "+", or of why the storage cannot be read after "-".
EM_JS(char*, web_stored, (const char* key), {
    const read = Module.page.stored(UTF8ToString(key));
    const text = read.why ? "-" + read.why : "+" + read.text;
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
// A malloc'd reason why the text could not be added, or null when it was.
EM_JS(char*, web_append_stored, (const char* key, const char* text), {
    const why = Module.page.appendStored(UTF8ToString(key), UTF8ToString(text));
    if (!why) return 0;
    const size = lengthBytesUTF8(why) + 1;
    const out = _malloc(size);
    stringToUTF8(why, out, size);
    return out;
});

// The same for the whole card replaced at once.
EM_JS(char*, web_set_stored, (const char* key, const char* text), {
    const why = Module.page.setStored(UTF8ToString(key), UTF8ToString(text));
    if (!why) return 0;
    const size = lengthBytesUTF8(why) + 1;
    const out = _malloc(size);
    stringToUTF8(why, out, size);
    return out;
});

namespace pc {
namespace {

std::string taken(char* text) {
    if (!text) return {};
    std::string out(text);
    std::free(text);
    return out;
}

}  // namespace

double WebSpeaker::start(const std::vector<Note>& notes) {
    const std::vector<int16_t> samples = synthesise_(notes);
    web_play(samples.data(), static_cast<int>(samples.size()), rate_);
    return total_seconds(notes);
}

PrintOutcome WebPrinter::finish_job(const JobInterrupts&) {
    const std::string text = to_text_(job_);
    job_.clear();
    web_print(text.c_str(), file_name_.c_str());
    return {true, std::string(kPrintView)};
}

std::string stored_text(const std::string& key, std::string& text) {
    std::string read = taken(web_stored(key.c_str()));
    const bool why = !read.empty() && read[0] == '-';
    text.clear();
    if (why) return read.substr(1);
    if (!read.empty()) text.assign(read, 1);
    return {};
}

std::string append_stored(const std::string& key, std::string_view text) {
    return taken(web_append_stored(key.c_str(), std::string(text).c_str()));
}

std::string set_stored(const std::string& key, std::string_view text) {
    return taken(web_set_stored(key.c_str(), std::string(text).c_str()));
}

}  // namespace pc
