#pragma once
// Every text the program shows or writes, as code page 932 bytes.  Those
// that take arguments are formats of the types they take.

#include "base/format_text.h"

// Dictionary
extern const char msg_dictionary_not_opened[];
extern const char msg_empty_word_class[];
extern const char msg_too_many_words[];
extern const char msg_dictionary_faulty[];
extern const Format<const char*> msg_out_of_memory;   // the dictionary
extern const char msg_out_of_memory_elsewhere[];

// Command line
extern const char msg_bad_option[];
// The version as the help shows it, the dictionary, the collection.
extern const Format<const char*, const char*, const char*> help_format;

// Maxim loop
extern const char msg_press_a_key[];
extern const char msg_kept[];
extern const char msg_goodbye[];

// Collection and temporary file
extern const char msg_collection_not_opened[];
extern const char msg_temporary_not_created[];
extern const char msg_temporary_not_opened[];
extern const char msg_append_target_not_opened[];
extern const Format<const char*> msg_appended;        // the collection
extern const char msg_collection_not_written[];
extern const char msg_temporary_not_written[];
extern const char msg_append_not_written[];
extern const char msg_temporary_not_removed[];
