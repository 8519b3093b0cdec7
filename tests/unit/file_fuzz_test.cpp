// The race night's file fuzz targets' runs (POSIX): their seeds replayed through every program,
// and the checks shown to hold on the files a night makes.
#include "fuzz/file_fuzz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/card_fuzz.h"
#include "odds/weights.h"
#include "support/program_files.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

// What each target starts from: every program's sample cards and card seeds.
std::vector<fs::path> card_files() {
    std::vector<fs::path> files;
    for (const card::CardRules* rules : fuzz::card_rules()) {
        files.push_back(testing_support::sample_card(rules->program));
        files.push_back(testing_support::sample_history(rules->program));
        for (const auto& e : fs::directory_iterator(testing_support::card_seeds(rules->program)))
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FileFuzzSeeds, EveryCardAndHistoryPassesTheReportAndTheBoardsChecks) {
    for (const fs::path& file : card_files())
        for (const card::CardRules* rules : fuzz::card_rules()) {
            SCOPED_TRACE(std::string(rules->program) + " " + file.string());
            const std::vector<uint8_t> bytes = file_bytes(file);
            EXPECT_EQ(fuzz::run_report(*rules, bytes), "");
            EXPECT_EQ(fuzz::run_board(*rules, bytes), "");
        }
}

TEST(FileFuzzSeeds, EveryWeightsSeedIsReadOrRefusedAsItsNameSays) {
    for (const card::CardRules* rules : fuzz::card_rules()) {
        std::vector<std::string> factors, former;
        for (const card::Factor& f : rules->factors) {
            factors.emplace_back(f.name);
            former.emplace_back(f.former);
        }
        for (const auto& e :
             fs::directory_iterator(testing_support::weights_seeds(rules->program))) {
            const std::string name = e.path().filename().string();
            SCOPED_TRACE(std::string(rules->program) + " " + name);
            const std::vector<uint8_t> bytes = file_bytes(e.path());
            for (const card::CardRules* any : fuzz::card_rules())
                EXPECT_EQ(fuzz::run_weights(*any, bytes), "");
            const auto read = odds::read_weights(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                factors, former);
            EXPECT_EQ(std::holds_alternative<odds::Weights>(read), name.starts_with("read-"));
        }
    }
}

// Each kind of step on the sample card, one after another, the card through a link: the board's
// changes, rows typed in, rows appended with >>, an editor's save, the card cut short, garbled,
// deleted and looked at again.
TEST(FileFuzzSeeds, EveryKindOfStepHoldsOnTheSampleCard) {
    for (const card::CardRules* rules : fuzz::card_rules()) {
        SCOPED_TRACE(rules->program);
        std::vector<uint8_t> bytes = file_bytes(testing_support::sample_card(rules->program));
        // The last 24 bytes are the steps, a step a byte (the first's high bit: through a link).
        const std::vector<uint8_t> steps = {0x80 | 3, 4, 5, 0, 1, 9, 10, 2, 4, 9, 6, 4,
                                            7,        3, 8, 3, 9, 5, 4,  0, 2, 1, 9, 3};
        ASSERT_EQ(steps.size(), 24u);
        ASSERT_GE(bytes.size(), 2 * steps.size());
        bytes.insert(bytes.end(), steps.begin(), steps.end());
        EXPECT_EQ(fuzz::run_board(*rules, bytes), "");
    }
    EXPECT_EQ(fuzz::run_board(*fuzz::card_rules().front(), bytes_of("")), "");
}

}  // namespace
