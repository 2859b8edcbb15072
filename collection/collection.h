#pragma once
// The collection of kept maxims, the temporary file that parks a single
// run's maxim, and append mode, which moves it into the collection.

#include <string>

// Opens the collection or the temporary file, as the settings require.
void open_collection();
// Appends one record, with the header line first in the temporary file.
void write_record(const std::string& maxim_line, const std::string& attribution_line);
// Closes the open file; false when it could not be written in full.
bool close_collection();

// Moves the record parked in the temporary file into the collection.
void append_temporary(const std::string& collection_name);
