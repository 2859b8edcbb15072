#pragma once
// The run's settings and file names, set while the command line is read
// and read everywhere afterwards.

#include <cstdint>
#include <string>

#include "collection/collection.h"

enum RecordMode {
    RECORD_NONE = 0,      // nothing is recorded
    RECORD_ALL = 1,       // every maxim goes to the collection
    RECORD_SELECTED = 2,  // kept maxims in endless mode; else the temporary file
};

struct Settings {
    bool endless = false;
    bool one_line_limit = true;
    RecordMode record_mode = RECORD_SELECTED;
    bool colour = true;
    bool collection_named = false;   // given with /f
    int16_t frequency = 2;           // factor of the chance of optional words
    // From endless and record_mode, resolved once the options are read;
    // TARGET_NONE when the temporary file cannot be made.
    RecordTarget record_target = TARGET_TEMPORARY;
    bool record_on_a = false;        // only the maxims kept with the a key
    // The longest a lock held by another program is waited for; tests
    // shorten it with ZETO91_LOCK_WAIT_MS.
    long lock_wait_ms = 2000;
};

struct FileNames {
    std::string prefix;              // from ZETOENV, put before the program's own names
    std::string collection_name;
    std::string dictionary_name;
};

extern Settings settings;
extern FileNames file_names;

constexpr char default_dictionary_name[] = "ZETO91.DIC";
constexpr char default_collection_name[] = "ZETO91.DAT";

// The prefix followed directly by name: the prefix brings its own separator.
std::string make_path(const std::string& name);
