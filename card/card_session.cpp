#include "card/card_session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "card/csv_table.h"
#include "card/rate_file.h"
#include "pc/files/append_file.h"
#include "pc/utf8.h"

namespace card {
namespace {

std::string csv_line(const std::vector<std::string>& fields, std::string_view line_end) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += csv_field(fields[i]);
    }
    return out + std::string(line_end);
}

// A card file held open for appending. Each row goes in as an order sheet does: whole, locked
// against other programs appending, on disk before append returns, or not at all.
class FileSink : public RowSink {
  public:
    explicit FileSink(std::unique_ptr<pc::AppendFile> file) : file_(std::move(file)) {}
    std::string append(std::string_view bytes) override { return file_->append(bytes); }
    const pc::AppendFile& file() const { return *file_; }

  private:
    std::unique_ptr<pc::AppendFile> file_;
};

}  // namespace

std::variant<CardSession, CardRefusal> CardSession::start(std::string_view existing,
                                                          std::string_view source,
                                                          std::optional<std::string> race,
                                                          const CardRules& rules,
                                                          std::unique_ptr<RowSink> sink) {
    const std::string at(source);
    if (race && (race->empty() || !pc::valid_utf8(*race) || has_control(*race)))
        return CardRefusal{
            2, {std::string(rules.program) + ": a race is named in printable UTF-8 text"}};
    CardSession s;
    s.rules_ = &rules;
    s.source_ = at;
    s.sink_ = std::move(sink);
    if (existing.empty()) {
        s.header_.emplace_back(kRaceColumn);
        if (!rules.header.empty()) {
            for (std::string_view c : rules.header) s.header_.emplace_back(c);
        } else {
            for (std::string_view c : rules.columns) s.header_.emplace_back(c);
            for (std::string_view c : rules.optional) s.header_.emplace_back(c);
        }
        s.race_ = race.value_or(std::string(kDefaultRace));
        if (std::string why = s.sink_->append(csv_line(s.header_, s.line_end_)); !why.empty())
            return CardRefusal{kExitWriteFailed,
                               {std::string(rules.program) + ": cannot write " + at + ": " + why}};
        return s;
    }

    auto table = read_csv(existing);
    if (auto* bad = std::get_if<CsvFault>(&table))
        return CardRefusal{kExitDataError, {csv_fault_line(*bad, source)}};
    const auto& records = std::get<std::vector<CsvRecord>>(table);
    auto card = read_card(records, source, rules, Entrants::may_be_none);
    if (auto* faults = std::get_if<std::vector<std::string>>(&card))
        return CardRefusal{kExitDataError, std::move(*faults)};
    // The table is a card; what is left is where the rows go and how they end.
    s.header_ = records.front().fields;
    if (const size_t nl = existing.find('\n');
        nl != std::string_view::npos && nl > 0 && existing[nl - 1] == '\r')
        s.line_end_ = "\r\n";
    s.line_end_first_ = existing.back() != '\n';
    const auto race_at = std::find(s.header_.begin(), s.header_.end(), kRaceColumn);
    if (race_at == s.header_.end()) {
        if (race && *race != kDefaultRace)
            return CardRefusal{kExitDataError,
                               {at +
                                ": the card has no race column, so its entrants are all "
                                "in race 1; a card for --race " +
                                *race + " needs one"}};
        s.race_ = std::string(kDefaultRace);
    } else if (race) {
        s.race_ = *race;
    } else {
        s.race_ = records.size() > 1 ? records.back().fields[race_at - s.header_.begin()]
                                     : std::string(kDefaultRace);
    }
    for (Race& r : std::get<std::vector<Race>>(card))
        if (r.name == s.race_)
            for (Placing& p : r.placings) s.entrants_.push_back(std::move(p.entrant));
    return s;
}

std::string CardSession::keep(const CardRow& row) {
    std::vector<std::string> values;
    for (const std::string& column : header_) {
        std::string value;
        if (column == kRaceColumn) value = race_;
        for (const CardValue& v : row)
            if (v.column == column) value = v.value;
        values.push_back(std::move(value));
    }
    for (const CardValue& v : row)
        if (!v.value.empty() &&
            std::find(header_.begin(), header_.end(), v.column) == header_.end())
            return "the card has no column " + std::string(v.column);
    const Row checked(header_, values);
    auto rated = rules_->rate(checked);
    if (auto* refused = std::get_if<std::vector<Refusal>>(&rated)) {
        const Refusal& r = refused->front();
        return r.column + " \"" + r.value + "\": " + r.message;
    }
    const std::string line = (line_end_first_ ? line_end_ : "") + csv_line(values, line_end_);
    if (std::string why = sink_->append(line); !why.empty()) return why;
    line_end_first_ = false;
    entrants_.push_back(std::move(std::get<Entrant>(rated)));
    ++kept_;
    return {};
}

std::variant<CardSession, CardRefusal> open_card_file(const std::string& path,
                                                      std::optional<std::string> race,
                                                      const CardRules& rules) {
    const std::string program(rules.program);
    auto refused = [&](const std::string& what) {
        return CardRefusal{kExitNoInput, {program + ": " + what}};
    };
    pc::AppendFile::Opened opened = pc::AppendFile::open(path);
    if (!opened.file) return refused(opened.error);
    auto sink = std::make_unique<FileSink>(std::move(opened.file));
    std::string text;
    if (std::string why = sink->file().read_all(text); !why.empty())
        return refused("cannot read " + path + ": " + why);
    auto started = CardSession::start(text, path, std::move(race), rules, std::move(sink));
    if (opened.made) {
        // A file of ours that could not be given its header goes again; one that could is
        // made durable with its folder's entry.
        if (std::holds_alternative<CardRefusal>(started))
            pc::remove_file(path);
        else
            pc::sync_folder_of(path);
    }
    return started;
}

}  // namespace card
