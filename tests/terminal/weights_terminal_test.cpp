// --weights through the real programs: a file that cannot be used ends the run before anything
// is rated or a card is made, with its faults and status; weights of 1 write what no weights
// write, but for the lines that say weights are in use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Ran;
using testing_support::run;

class WeightsRun : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = fs::temp_directory_path() / ("weights_terminal_" + std::to_string(stamp));
        ASSERT_TRUE(fs::create_directory(dir));
        write("card.csv",
              "race,horse_name,post_last,post_this,half_time,final_time,lengths_gained,parked_out,"
              "driver_last,driver_this,class_move,variant\n"
              "3,SILVER STAR,2,2,1:02:3,2:03:1,3,2,N,Y,D,10\n"
              "3,LUCKY,4,5,1:01:0,2:01:2,1,0,Y,Y,S,-5\n"
              "3,BOB,7,3,0:59:2,2:00:1,5,3,N,Y,S,\n");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
};

TEST_F(WeightsRun, AFileThatCannotBeUsedEndsTheRunWithItsFaults) {
    const std::string bad = write("bad.txt", "final_time_term = 2\nfinal_time = 1\n");
    const Ran refused = run(HARNCAP_BIN, {"--rate", path("card.csv"), "--weights", bad});
    EXPECT_EQ(refused.status, 65);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, bad +
                               ":2: \"final_time\" is not a factor; the factors are "
                               "final_time_term, half_mile_term, post_position_term, "
                               "lengths_gained, class_term, driver_term, parked_out_term\n");
    // A file an editor began with a byte order mark: read past it; a name in UTF-8 is shown as
    // it is, quoted as a card's values are.
    const std::string accented = write("accented.txt",
                                       "\xef\xbb\xbfpost_position_term = 1\n"
                                       "caf\xc3\xa9_term = 2\n");
    const Ran named = run(HARNCAP_BIN, {"--rate", path("card.csv"), "--weights", accented});
    EXPECT_EQ(named.status, 65);
    EXPECT_EQ(named.err.rfind(accented + ":2: \"caf\xc3\xa9_term\" is not a factor;", 0), 0u)
        << named.err;
    const Ran missing =
        run(HOUNDCAP_BIN, {"--rate", path("card.csv"), "--weights", path("none.txt")});
    EXPECT_EQ(missing.status, 66);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err.rfind("houndcap: cannot read " + path("none.txt") + ": ", 0), 0u)
        << missing.err;
    // With --card too, before the card is made or the terminal touched.
    const Ran card = run(HARNCAP_BIN, {"--card", path("new.csv"), "--weights", bad});
    EXPECT_EQ(card.status, 65);
    EXPECT_FALSE(fs::exists(path("new.csv")));
    const Ran alone = run(HARNCAP_BIN, {"--weights", bad});
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.err,
              "harncap: option '--weights' goes with '--rate FILE' or '--card FILE' (try "
              "'harncap --help')\n");
}

TEST_F(WeightsRun, WeightsOfOneWriteWhatNoWeightsWriteAndOthersRankAgain) {
    const std::string ones = write("ones.txt", "# as it is\nfinal_time_term = 1\n");
    for (const char* format : {"text", "csv"}) {
        SCOPED_TRACE(format);
        const Ran plain = run(HARNCAP_BIN, {"--rate", path("card.csv"), "--format", format});
        const Ran weighed =
            run(HARNCAP_BIN, {"--rate", path("card.csv"), "--format", format, "--weights", ones});
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(weighed.status, 0);
        std::string out = weighed.out;
        if (std::string(format) == "text") {
            const size_t from = out.find("\nRated with your weights");
            ASSERT_NE(from, std::string::npos) << out;
            out.erase(from, out.find("\nWin % is") - from);
        }
        EXPECT_EQ(out, plain.out);
    }
    // The variants counted: SILVER STAR's 2:03:1 as 2:01:1 (108 points, not 88).
    const Ran csv = run(HARNCAP_BIN, {"--rate", path("card.csv"), "--format", "csv"});
    EXPECT_NE(csv.out.find("\n3,2,SILVER STAR,2,246,56,108,"), std::string::npos) << csv.out;
    // The final time alone: LUCKY's 96 points ahead of SILVER STAR's 108 no more.
    const std::string fin = write("fin.txt",
                                  "half_mile_term = 0\npost_position_term = 0\nlengths_gained = 0\n"
                                  "class_term = 0\ndriver_term = 0\nparked_out_term = 0\n");
    const Ran only =
        run(HARNCAP_BIN, {"--rate", path("card.csv"), "--format", "csv", "--weights", fin});
    EXPECT_NE(only.out.find("\n3,1,BOB,3,118,0,"), std::string::npos) << only.out;
    EXPECT_NE(only.out.find("\n3,2,SILVER STAR,2,108,10,"), std::string::npos) << only.out;
    EXPECT_NE(only.out.find("\n3,3,LUCKY,5,96,22,"), std::string::npos) << only.out;
}

}  // namespace
