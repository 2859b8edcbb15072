#include "collection/claim.h"

ClaimJudgement judge_claim(std::string_view record, long long start, long long size, std::string_view there,
                           long long page_size)
{
    if (start > size)
        return {CLAIM_APPEND_WHOLE};
    if (there == record)
        return {CLAIM_DONE};
    // A write killed part way stops at a page boundary of the file, and
    // nothing can have followed it while the claim was open.  A start of
    // the record that ends anywhere else is another writer's text, or an
    // edit: the record goes after it whole.
    bool runs_to_the_end = start + static_cast<long long>(there.size()) == size;
    bool cut_at_a_page = !there.empty() && page_size > 0 && size % page_size == 0;
    if (runs_to_the_end && cut_at_a_page && record.substr(0, there.size()) == there)
        return {CLAIM_COMPLETE_REST, there.size()};
    return {CLAIM_APPEND_WHOLE};
}
