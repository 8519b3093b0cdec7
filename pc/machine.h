#pragma once
// The emulated PC: video memory and video BIOS, ports, keyboard, timer, speaker and printer,
// offering the services the programs were written against and no more.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend.h"
#include "pc/display.h"
#include "pc/keys.h"

namespace pc {

constexpr uint16_t kColourSegment = 0xB800, kMonoSegment = 0xB000;
constexpr uint16_t kColourStatusPort = 0x3DA, kMonoStatusPort = 0x3BA;
constexpr uint16_t kModeControlPort = 0x3D8;
constexpr double kTickSeconds = 1.0 / 18.2;

struct VideoMode {
    uint8_t mode;     // AL of function 15
    uint8_t columns;  // AH of function 15
};

class Machine {
  public:
    explicit Machine(Backend& backend);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- Video BIOS --------------------------------------------------------------------------
    void set_mode(uint8_t mode);   // function 0: 2 or 3 (colour adapter) or 7 (monochrome)
    VideoMode video_mode() const;  // function 15
    // Interrupt 10h with the given AX. Function 9 writes the character in AL at the cursor;
    // a resident program hooked on the interrupt sees the call first and may take it.
    void int10(uint16_t ax);
    using Int10Hook = std::function<bool(uint16_t ax)>;  // true: handled, BIOS not called
    // A resident program's place on interrupt 10h, held by the program: when the holder goes,
    // the hook goes with it and the calls reach the BIOS (or the hook below) again.
    class HookHold {
      public:
        HookHold(HookHold&& other) noexcept : machine_(other.machine_), id_(other.id_) {
            other.machine_ = nullptr;
        }
        HookHold(const HookHold&) = delete;
        HookHold& operator=(const HookHold&) = delete;
        HookHold& operator=(HookHold&&) = delete;
        ~HookHold();

      private:
        friend class Machine;
        HookHold(Machine& machine, int id) : machine_(&machine), id_(id) {}
        Machine* machine_;
        int id_;
    };
    [[nodiscard]] HookHold hook_int10(Int10Hook hook);

    // --- Memory and ports --------------------------------------------------------------------
    uint8_t peek(uint16_t segment, uint16_t offset) const;
    void poke(uint16_t segment, uint16_t offset, uint8_t value);
    // Inline: the screen kit reads the status port twice for every cell it writes.
    uint8_t in(uint16_t port) {
        if (port != kColourStatusPort && port != kMonoStatusPort) return 0xFF;
        const uint8_t status = backend_.read_video_status();
        const bool in_retrace = status & 0x01;
        retraces_ += in_retrace && !in_retrace_;
        in_retrace_ = in_retrace;
        return status;
    }
    void out(uint16_t port, uint8_t value);

    // --- Ordinary text output in the current colours -----------------------------------------
    void locate(int row, int col);
    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }
    void show_cursor(bool visible);
    void cursor_shape(uint8_t start, uint8_t end);
    // Foreground 0-31 (16-31 blink), background 0-15 of which the low three bits count.
    void color(int fg, int bg);
    void color(int fg, int bg, int border);
    void set_border(int border);
    uint8_t text_attribute() const { return text_attr_; }
    void print(std::string_view text);  // no line end; the cursor follows the text
    void line_end();
    void cls();

    // --- Keyboard, timer, speaker, printer ---------------------------------------------------
    Key wait_key();  // blocks until a key arrives, then reads it
    // A key that arrives within `seconds` of real time, or none.
    std::optional<Key> wait_key_within(double seconds);
    void flush_keys();
    void pause_seconds(double seconds);
    void tone(double hz, double ticks);
    void play(std::string_view tune);
    void printer_write(std::string_view bytes);
    PrintOutcome printer_finish_job() { return backend_.printer_finish_job(); }
    bool printer_job_waits() const { return backend_.printer_job_waits(); }

    // The screen as it is now reaches the user (end of an animation step).
    void show_frame();
    Display display() const;
    Backend& backend() { return backend_; }

  private:
    Display frame();  // the display for the back end; starts a new pacing interval
    uint8_t* page();
    const uint8_t* page() const;
    void put_cell(int row, int col, uint8_t ch, uint8_t attr);
    void scroll_up();

    Backend& backend_;
    std::array<uint8_t, 0x1000> colour_ram_{};  // B800:0000, one 80 x 25 page with slack
    std::array<uint8_t, 0x1000> mono_ram_{};    // B000:0000
    struct Hook {
        int id;
        Int10Hook call;
    };
    std::vector<Hook> hooks_;  // the latest first in line
    int next_hook_id_ = 0;
    uint8_t mode_ = 3;
    uint8_t mode_control_ = 0x29;
    uint8_t border_ = 0;
    uint8_t text_attr_ = 0x07;
    int cursor_row_ = 1, cursor_col_ = 1;
    bool cursor_visible_ = true;
    uint8_t cursor_start_ = 6, cursor_end_ = 7;
    bool in_retrace_ = true;  // what the last read of the status port found
    long retraces_ = 0;       // retraces begun since the last frame
};

}  // namespace pc
