#pragma once
// What the driver's own files share.

#include <string>
#include <vector>

#include "collection/collection.h"
#include "dictionary/dictionary.h"
#include "generator/generator.h"

// Default settings and names, with the prefix taken from the environment.
void reset_run();
// Reads the arguments into the settings and names; true when append mode
// was asked for.  Ends the program after the help text.
bool parse_options(const std::vector<std::string>& arguments);
// Where maxims go, from the options read: the settings' record_target and
// record_on_a.
void resolve_recording();
// What the collection is told of the run.
CollectionRun collection_run();
// The version as the help shows it, with the minor number in two digits
// as a number with two decimals shows it: 3.1 is 3.10, 3.1.1 is 3.10 too.
std::string help_version(const std::string& version);
// Where the program keeps its sample dictionary, with a slash.
extern const char installed_data_dir[];
// The names a dictionary is looked for by, in order: as named, under the
// directory prefix, and in the installed data directory.
std::vector<std::string> dictionary_names(const std::string& name);
// parse_options, then append mode, or else the dictionary and the output
// file are opened; false when the run is over (append mode is done).
bool read_options(const std::vector<std::string>& arguments, DictionaryFile& dictionary);

// Shows maxims from the table, one or one a key, and records them; false
// when the keys could not be read.
bool run_maxim_loop(const WordTable& table, Random& random);

// The whole run, from the arguments after the program name to the exit status.
int run_program(const std::vector<std::string>& arguments);
