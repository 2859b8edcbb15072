#pragma once
// What the driver's own files share.

#include <string>
#include <vector>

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
// The version as the help shows it, with the minor number in two digits
// as a number with two decimals shows it: 3.1 is 3.10, 3.1.1 is 3.10 too.
std::string help_version(const std::string& version);
// parse_options, then append mode, or else the dictionary and the output
// file are opened; false when the run is over (append mode is done).
bool read_options(const std::vector<std::string>& arguments);

// Shows maxims from the table, one or one a key, and records them.
void run_maxim_loop(const WordTable& table, Random& random);

// The whole run, from the arguments after the program name to the exit status.
int run_program(const std::vector<std::string>& arguments);
