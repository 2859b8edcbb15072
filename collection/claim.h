#pragma once
// How a claim left by an append that did not finish is judged: by what
// the collection holds where its record was to start.

#include <string_view>

enum ClaimOutcome {
    CLAIM_DONE,            // the record stands there whole: nothing to add
    CLAIM_COMPLETE_REST,   // a write of it cut short ends the file: add the rest
    CLAIM_APPEND_WHOLE,    // not there: the whole record goes at the end, on a line of its own
};

struct ClaimJudgement {
    ClaimOutcome outcome;
    size_t written = 0;   // for CLAIM_COMPLETE_REST, the bytes of the record there already
};

// record: what the claim holds; start: where it was to begin; size: the
// collection's size now; there: what the collection holds from start on,
// at most as long as the record (empty when start is past the end);
// page_size: the unit in which the system cuts a killed write short.
ClaimJudgement judge_claim(std::string_view record, long long start, long long size, std::string_view there,
                           long long page_size);
