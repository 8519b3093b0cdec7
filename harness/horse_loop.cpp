#include "harness/horse_loop.h"

#include "harness/harness_rating.h"
#include "kit/message_bar.h"

namespace harness {
namespace {

constexpr int kMonoScreen = 1, kColourScreen = 4;
constexpr std::string_view kClassMoves[] = {"U", "D", "S"};

}  // namespace

std::optional<std::string_view> record_fault(const HorseEntry& h) {
    if (time_fault(kHalfTime, h.half_time) != TimeFault::none ||
        time_fault(kFinalTime, h.final_time) != TimeFault::none)
        return kBadTimes;
    for (auto move : kClassMoves)
        if (h.class_move == move) return std::nullopt;
    return kNoClass;
}

void HorseHandicapper::attach_screens(forms::ScreenTable& screens) {
    for (int n : {kMonoScreen, kColourScreen}) {
        forms::ScreenEntry& entry = screens[n - 1];
        entry.fields = forms::read_field_table(kHorseFields);
        entry.exit_keys = kit::Text(1, '\x1b');
        entry.steps = &screen_;
    }
}

void HorseHandicapper::horse_loop(shell::Program& p) {
    screen_.bind(p);
    pc::Machine& pc = p.pc;
    const auto& s = p.display_scheme;
    const int screen = s.scheme_offset == 3 ? kColourScreen : kMonoScreen;
    for (;;) {  // a new horse
        p.normal_colours();
        pc.locate(1, 1);
        pc.show_cursor(false);
        pc.cls();
        p.forms.shown_screen = p.edition.redraw_screen;
        p.forms.run_form(screen, true);
        p.clear_help_area();
        for (;;) {  // until the horse is done and passes the record checks
            pc.tone(800, 3);
            pc.tone(1200, 3);
            p.clear_help_area();
            kit::CENTERHELP(pc, 19, kit::Text(kThroughQuestion));
            if (p.wait_yes_no() != 'Y') {
                p.forms.run_form(screen, false);
                continue;
            }
            auto fault = record_fault(horse_entry);
            if (!fault) break;
            pc.tone(1200, 5);
            kit::SHOWMSG(pc, kit::kMessageRow, s.normal_bg, s.normal_fg, kit::Text(*fault));
            if (p.wait_yes_no() != 'Y') return;  // the horse is dropped
            p.forms.run_form(screen, false);
        }
        const int16_t horse_rating = compute_horse_rating(horse_entry);
        p.clear_help_area();
        pc.tone(1200, 4);
        kit::CENTERHELP(pc, 19, kit::Text(kRatingText) + kit::number_text(long{horse_rating}));
        kit::CENTERHELP(pc, 21, kit::Text(kAnotherQuestion));
        if (p.wait_yes_no() != 'Y') return;
    }
}

}  // namespace harness
