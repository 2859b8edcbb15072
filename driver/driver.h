#pragma once
// The run's settings and file names, set while the command line is read
// and read everywhere afterwards.

#include <cstdint>
#include <string>
#include <vector>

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
};

struct FileNames {
    std::string prefix;              // from ZETOENV, put before the program's own names
    std::string collection_name;
    std::string dictionary_name;
};

extern Settings settings;
extern FileNames file_names;

// The prefix followed directly by name: the prefix brings its own separator.
std::string make_path(const std::string& name);

// Default settings and names, with the prefix taken from the environment.
void reset_run();

// The whole run, from the arguments after the program name to the exit status.
int run_program(const std::vector<std::string>& arguments);
