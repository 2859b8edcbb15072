#pragma once
// The dictionary checker's texts, as code page 932 bytes; printf formats.

extern const char chk_usage[];
extern const char chk_error[];                // %s file, %d line, %s text
extern const char chk_warning[];              // %s file, %d line, %s text
extern const char chk_file_error[];           // %s file, %s text
extern const char chk_file_warning[];         // %s file, %s text

extern const char chk_not_opened[];
extern const char chk_not_read[];
extern const char chk_too_large[];
extern const char chk_class[];                // %d number
extern const char chk_class_labelled[];       // %d number, %s label
extern const char chk_empty_class[];          // %s class
extern const char chk_too_many[];             // %s class
extern const char chk_after_last[];
extern const char chk_out_of_memory[];
extern const char chk_missing_classes[];      // %d markers found

extern const char chk_lacking_character[];
extern const char chk_nul_byte[];             // %d byte position
extern const char chk_control_byte[];         // %d byte position, %02X byte
extern const char chk_bad_byte[];             // %d byte position, %02X byte
extern const char chk_hidden_placeholder[];   // %s character, %c letter
extern const char chk_long_line[];            // %zu bytes
extern const char chk_long_title[];           // %zu bytes
extern const char chk_duplicate[];            // %s entry, %d first line
extern const char chk_never_chosen[];         // %s entry, %s class, %d line
extern const char chk_never_fits[];           // %zu shortest, %zu limit
extern const char chk_too_few_words[];        // %d needed, %s class, %zu distinct

extern const char chk_ending_has_word[];      // %s ending, %s class, %s word, %d line
extern const char chk_particle_pair[];        // %s word, %d template line, %s particle, %s pair halves
extern const char chk_particles[];
extern const char chk_good_particle_pairs[];

extern const char chk_summary_title[];        // %s file, %s title
extern const char chk_summary_utf8[];
extern const char chk_summary_cp932[];
extern const char chk_summary_class[];        // %s class, %zu entries
extern const char chk_summary_templates[];    // %zu maxim templates
extern const char chk_summary_fit[];          // %.1f maxims, %.1f attributions
extern const char chk_summary_counts[];       // %s file, %d errors, %d warnings
