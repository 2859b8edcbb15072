/*
 * Runs judge_claim over a table of collection states given as plain numbers and text, so no file
 * is opened and the page size need not be the system's.
 */
#include "collection/claim.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Claim, IsJudgedByWhatStandsWhereItsRecordWasToStart)
{
    const std::string record = "line one\r\n\r\n  two\r\n\r\n\r\n";
    // Six bytes from 10 end at 16, and 16 % 16 is 0, so only the rest is added; five end at 15, so
    // the whole record is.
    const long long page = 16;
    struct Row {
        const char* what;
        long long start;
        long long size;
        std::string there;
        ClaimOutcome outcome;
        size_t written;
    };
    for (const Row& row : {
             Row{"the record there whole, at the end", 10, 10 + 25, record, CLAIM_DONE, 0},
             Row{"the record there whole, more after it", 10, 100, record, CLAIM_DONE, 0},
             Row{"nothing written, the claim at the end", 10, 10, "", CLAIM_APPEND_WHOLE, 0},
             Row{"the collection cut short before the start", 10, 4, "", CLAIM_APPEND_WHOLE, 0},
             Row{"a start cut at a page boundary", 10, 16, record.substr(0, 6), CLAIM_COMPLETE_REST, 6},
             Row{"the record there whole, across a page boundary", 7, 32, record, CLAIM_DONE, 0},
             Row{"a start that ends off a page boundary", 10, 15, record.substr(0, 5), CLAIM_APPEND_WHOLE, 0},
             Row{"a start at a page boundary, more after it", 10, 17, record.substr(0, 7), CLAIM_APPEND_WHOLE, 0},
             Row{"other text at the start, ending at a page", 10, 16, "LINE O", CLAIM_APPEND_WHOLE, 0},
             Row{"another record where it was to start", 10, 35, "another record, as long.", CLAIM_APPEND_WHOLE, 0},
         }) {
        ClaimJudgement judged = judge_claim(record, row.start, row.size, row.there, page);
        EXPECT_EQ(judged.outcome, row.outcome) << row.what;
        // finish_claim_locked adds the record from this offset on: too high a count would lose
        // bytes, too low repeat them.
        EXPECT_EQ(judged.written, row.written) << row.what;
    }
    // Start 5 is not past size 5, and the empty texts compare equal before the test for a cut
    // write is reached.
    EXPECT_EQ(judge_claim("", 5, 5, "", page).outcome, CLAIM_DONE) << "an empty record is always there";
}

}  // namespace
