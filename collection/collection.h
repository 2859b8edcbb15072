#pragma once
// Recording maxims: the collection of kept maxims, the temporary file that
// parks a single run's maxim, and append mode, which moves that maxim into
// the collection.

#include <string>

// Where the run's maxims go.
enum RecordTarget {
    TARGET_NONE,         // nowhere
    TARGET_COLLECTION,   // appended to the collection
    TARGET_TEMPORARY,    // a single run's maxim, parked in the temporary file
};

// What the run tells the collection: its names, and how long a lock held
// by another program is waited for.
struct CollectionRun {
    std::string prefix;              // before the temporary file's name
    std::string collection_name;
    bool collection_named = false;   // given with /f: it wins over a parked header
    long lock_wait_ms = 2000;
};

// Opens the collection, or readies the temporary file, as target says;
// false, after the warning, when the temporary file cannot be made: the run
// then records nothing.
bool open_recording(RecordTarget target, const CollectionRun& run);
// Appends one record to the collection, or parks it, behind its header
// line, to replace the temporary file.
void record_maxim(const std::string& maxim_line, const std::string& attribution_line);
// Closes what open_recording opened; a parked record replaces the
// temporary file now.  False when a record could not be written in full.
bool close_recording();

// Append mode: moves the maxim parked in the temporary file into its
// collection.
void append_temporary(const CollectionRun& run);
